#include "vexa/ui/probe_client.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string_view>
#include <utility>

#include "vexa/ui/testing.h"

namespace vexa::ui::testing {

std::string readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

namespace {

// The kinds of the lines of a snapshot other than a grid's rows.
constexpr std::string_view kLineKinds[] = {"window", "grid", "status", "tool", "band", "node", "tip", "focus", "box"};

// The answer a request of the same name got before (the same step name used twice, or in an earlier session over
// the same folder) is removed before the request is made: it would be read at once as this request's answer.
void ForgetEarlierAnswer(const std::filesystem::path& answer) {
  std::error_code missing;
  std::filesystem::remove(answer, missing);
}

}  // namespace

ProbeClient::ProbeClient(std::filesystem::path folder) : folder_(std::move(folder)) {
  std::filesystem::create_directories(folder_);
}

std::optional<std::string> ProbeClient::snapshot(const std::string& name, long pid, int limitMs) const {
  const auto answer = folder_ / (name + ".txt");
  ForgetEarlierAnswer(answer);
  // Written under another name first: a probe that read the request half-written would take an empty one, meant
  // for any process, and answer with its own windows instead of those of `pid`.
  { std::ofstream(folder_ / (name + ".request-part")) << (pid ? std::to_string(pid) : std::string()); }
  std::filesystem::rename(folder_ / (name + ".request-part"), folder_ / (name + ".request"));
  if (!waitUntil([&] { return std::filesystem::exists(answer); }, limitMs)) return std::nullopt;
  return readFile(answer);
}

std::string ProbeClient::act(const std::string& name, const std::string& steps, int limitMs) const {
  post(name, steps);
  return answer(name, limitMs);
}

void ProbeClient::post(const std::string& name, const std::string& steps) const {
  ForgetEarlierAnswer(folder_ / (name + ".done"));
  // Written under another name first: the probe must never read half the steps.
  { std::ofstream(folder_ / (name + ".part")) << steps; }
  std::filesystem::rename(folder_ / (name + ".part"), folder_ / (name + ".act"));
}

std::string ProbeClient::answer(const std::string& name, int limitMs) const {
  const auto done = folder_ / (name + ".done");
  if (!waitUntil([&] { return std::filesystem::exists(done); }, limitMs)) return "no answer";
  return readFile(done);
}

std::optional<QRect> ProbeClient::place(const std::string& name, const std::string& what, int limitMs) const {
  const auto shown = shownPlace(name, what, limitMs);
  return shown ? std::optional<QRect>(shown->thing) : std::nullopt;
}

std::optional<ProbeClient::ShownPlace> ProbeClient::shownPlace(const std::string& name, const std::string& what,
                                                               int limitMs) const {
  const auto answer = folder_ / (name + ".place");
  ForgetEarlierAnswer(answer);
  { std::ofstream(folder_ / (name + ".where-part")) << what; }
  std::filesystem::rename(folder_ / (name + ".where-part"), folder_ / (name + ".where"));
  if (!waitUntil([&] { return std::filesystem::exists(answer); }, limitMs)) return std::nullopt;
  std::istringstream numbers(readFile(answer));
  const auto read = [&numbers](QRect& rect) {
    int x = 0, y = 0, width = 0, height = 0;
    if (!(numbers >> x >> y >> width >> height)) return false;
    rect = QRect(x, y, width, height);
    return true;
  };
  ShownPlace shown;
  if (!read(shown.thing) || !read(shown.window)) return std::nullopt;
  return shown;
}

std::vector<std::vector<std::string>> snapshotGrid(const std::string& snapshot, const std::string& name,
                                                   TrailingTab trailingTab) {
  std::vector<std::vector<std::string>> rows;
  std::istringstream lines(snapshot);
  bool inGrid = false;
  for (std::string line; std::getline(lines, line);) {
    std::vector<std::string> fields;
    std::istringstream cells(line);
    for (std::string field; std::getline(cells, field, '\t');) fields.push_back(field);
    if (trailingTab == TrailingTab::EmptyCell && line.ends_with('\t')) fields.emplace_back();
    if (!fields.empty() && std::find(std::begin(kLineKinds), std::end(kLineKinds), fields[0]) != std::end(kLineKinds)) {
      inGrid = fields[0] == "grid" && fields.size() >= 3 && fields[2] == name;
      continue;
    }
    if (inGrid) rows.push_back(fields);
  }
  return rows;
}

std::map<std::string, ShownTool> snapshotTools(const std::string& snapshot) {
  std::map<std::string, ShownTool> tools;
  std::istringstream lines(snapshot);
  for (std::string line; std::getline(lines, line);) {
    std::vector<std::string> fields;
    std::istringstream cells(line);
    for (std::string field; std::getline(cells, field, '\t');) fields.push_back(field);
    if (fields.size() < 5 || fields[0] != "tool") continue;
    tools[fields[1]] = {fields[2] == "enabled", fields[3] == "visible", fields[4] == "checked",
                        fields.size() > 5 ? fields[5] : std::string(), fields.size() > 6 ? fields[6] : std::string()};
  }
  return tools;
}

std::vector<std::string> snapshotBand(const std::string& snapshot, const std::string& name) {
  std::istringstream lines(snapshot);
  for (std::string line; std::getline(lines, line);) {
    std::vector<std::string> fields;
    std::istringstream cells(line);
    for (std::string field; std::getline(cells, field, '\t');) fields.push_back(field);
    if (fields.size() >= 2 && fields[0] == "band" && fields[1] == name) return {fields.begin() + 2, fields.end()};
  }
  return {};
}

}  // namespace vexa::ui::testing
