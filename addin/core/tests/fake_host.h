// A stand-in for the host's side of the XLL interface: the test program defines Excel4v and the hook
// calls, records what the add-in asks and answers from handlers the test installs.
#pragma once

#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <vexa/xll/xloper.h>

namespace kestra::testing {

// One call as the host saw it; arguments as texts ("num:2", "str:VexaNormal", "int:1", "missing", a reference
// as "ref:SHEET!ROW1,COLUMN1:ROW2,COLUMN2" counted from 0 ...).
struct HostCall {
  int function;
  std::vector<std::string> arguments;
};

class FakeHost {
 public:
  FakeHost();
  ~FakeHost();

  using Handler = std::function<void(const HostCall&, XLOPER* result)>;
  void answer(int function, Handler handler) { handlers_[function] = std::move(handler); }

  std::vector<HostCall> calls(int function) const;
  int hooksInstalled() const { return hooks_; }

  // Values that live as long as the host (for answers).
  XLOPER text(const std::string& s);
  XLOPER array(const std::vector<XLOPER>& row);
  XLOPER reference(uint32_t sheet, uint16_t row1, uint8_t column1, uint16_t row2, uint8_t column2);

  int call(int function, XLOPER* result, int count, XLOPER** arguments);
  uintptr_t hook() { return ++hooks_; }
  void unhook() { --hooks_; }

 private:
  uint32_t mainWindow_;  // the spreadsheet's main window, which the hooks need
  std::map<int, Handler> handlers_;
  std::vector<HostCall> calls_;
  std::deque<std::string> texts_;
  std::deque<std::vector<XLOPER>> arrays_;
  std::deque<XLMREF> areas_;
  int hooks_ = 0;
  double nextRegisterId_ = 1;
};

// A reference value to one cell of sheet 1.
XLOPER CellReference();

}  // namespace kestra::testing
