// Macros and add-ins for the object model's tests, as the XLL layer would offer them:
//   Sum(...)            the sum of the numbers given
//   Swap(a, b)          exchanges its two arguments, returns how many it got
//   Scale(x, factor)    x becomes x * factor; returns TRUE
//   CellCount(range)    the number of cells of a reference argument
//   Wait(ms)            blocks for ms milliseconds, returns ms
//   Fail()              fails with "the macro failed"
//   [Book]Auto_Open     counts its runs
#pragma once

#include <algorithm>
#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "vexa/excelserver/addin_services.h"

namespace vexa::excelserver::testing {

class TestMacros : public AddinServices {
 public:
  std::optional<host::Value> runMacro(std::string_view name, std::span<host::Value> args) override {
    ran.emplace_back(name);
    if (name == "Sum") {
      double sum = 0;
      for (const host::Value& v : args) sum += v.isNumber() ? v.number() : 0;
      return host::Value(sum);
    }
    if (name == "Swap" && args.size() == 2) {
      std::swap(args[0], args[1]);
      return host::Value(int(args.size()));
    }
    if (name == "Scale" && args.size() == 2) {
      args[0] = host::Value(args[0].number() * args[1].number());
      return host::Value(true);
    }
    if (name == "CellCount" && args.size() == 1) {
      if (!args[0].isReference()) return host::Value(host::ErrorCode::Value);
      const host::RangeRef& area = args[0].areas().front();
      return host::Value(double(area.rows()) * area.columns());
    }
    if (name == "Wait" && args.size() == 1) {
      std::this_thread::sleep_for(std::chrono::milliseconds(int(args[0].number())));
      return args[0];
    }
    if (name == "Fail") throw std::runtime_error("the macro failed");
    if (name.ends_with("]Auto_Open")) {
      ++autoOpenRuns;
      return host::Value();
    }
    return std::nullopt;
  }

  void loadAddin(const std::filesystem::path& file) override {
    if (!std::filesystem::exists(file)) throw std::runtime_error("Could not load " + file.string());
    loaded.push_back(file);
  }
  bool unloadAddin(const std::filesystem::path& file) override { return std::erase(loaded, file) > 0; }
  std::vector<std::filesystem::path> loadedAddins() const override { return loaded; }

  std::vector<std::string> ran;
  std::vector<std::filesystem::path> loaded;
  int autoOpenRuns = 0;
};

}  // namespace vexa::excelserver::testing
