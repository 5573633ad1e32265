// REGISTER and UNREGISTER, and the calls of registered procedures: arguments converted by the type text into
// the registration's reused buffers, the procedure called, its result turned into a cell value.
#include <dlfcn.h>
#include <link.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

#include "application_state.h"
#include "native_call.h"
#include "text.h"
#include "xloper_values.h"

namespace vexa::xll {
namespace {

bool parseTypeText(std::string_view text, ArgKind& result, std::vector<ArgKind>& args, bool& isVolatile,
                   bool& macroSheet) {
  args.clear();
  isVolatile = macroSheet = false;
  while (!text.empty() && (text.back() == '!' || text.back() == '#')) {
    (text.back() == '!' ? isVolatile : macroSheet) = true;
    text.remove_suffix(1);
  }
  if (text.empty()) {
    result = ArgKind::None;
    return true;
  }
  for (size_t i = 0; i < text.size(); ++i) {
    char c = upperAscii(text[i]);
    if (std::string_view("PRBIJHACF").find(c) == std::string_view::npos) return false;
    if (i == 0)
      result = ArgKind(c);
    else
      args.push_back(ArgKind(c));
  }
  // In-place texts are arguments only.
  return result != ArgKind::TextInPlace && args.size() <= size_t(kMaxRegisteredArguments);
}

struct ModuleSearch {
  std::string fileName;
  std::string found;
};

// "VXKLIB32.DLL" of "C:\\dir\\VXKLIB32.DLL".
std::string_view bareName(std::string_view path) {
  size_t slash = path.find_last_of("\\/");
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// The file name a Windows-style module name stands for: "VXKLIB32.DLL" is VXKLIB32.so.
std::string builtFileName(std::string_view windowsName) {
  windowsName = bareName(windowsName);
  if (endsWithIgnoreCase(windowsName, ".dll"))
    return std::string(windowsName.substr(0, windowsName.size() - 4)) + ".so";
  return std::string(windowsName);
}

// A library of the process whose file name is the module's, found by bare name as Windows finds a loaded DLL.
std::shared_ptr<void> findLoadedModule(const std::string& fileName) {
  ModuleSearch search{fileName, {}};
  dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void* data) -> int {
        auto* s = static_cast<ModuleSearch*>(data);
        std::string_view path = info->dlpi_name ? info->dlpi_name : "";
        size_t slash = path.find_last_of('/');
        std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
        if (!name.empty() && equalsIgnoreCase(name, s->fileName)) {
          s->found = std::string(path);
          return 1;
        }
        return 0;
      },
      &search);
  if (search.found.empty()) return nullptr;
  void* handle = dlopen(search.found.c_str(), RTLD_NOW | RTLD_NOLOAD);
  if (handle == nullptr) return nullptr;
  return std::shared_ptr<void>(handle, [](void* h) { dlclose(h); });
}

std::string argumentText(const XLOPER* x) {
  if (x == nullptr) return {};
  return std::string(countedText(*x));
}

bool argumentNumber(const XLOPER* x, double& out) {
  if (x == nullptr) return false;
  switch (typeOf(*x)) {
    case xltypeNum: out = x->val.num; return true;
    case xltypeInt: out = x->val.w; return true;
    case xltypeBool: out = x->val.xbool; return true;
    default: return false;
  }
}

bool textToNumber(std::string_view text, double& out) {
  text = trimBlanks(text);
  if (text.empty()) return false;
  if (text.front() == '+') text.remove_prefix(1);
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), out);
  return error == std::errc() && end == text.data() + text.size();
}

// A value as a number for B, I, J, H and A arguments; false when it is none (the function gives #VALUE!).
bool numberOf(const host::Value& v, double& out) {
  switch (v.type()) {
    case host::ValueType::Number: out = v.number(); return true;
    case host::ValueType::Boolean: out = v.boolean() ? 1 : 0; return true;
    case host::ValueType::Empty:
    case host::ValueType::Missing: out = 0; return true;
    case host::ValueType::Text: return textToNumber(v.text(), out);
    default: return false;
  }
}

// An array element's XLOPER, unless it is a text, which needs a buffer (false).
bool setPlainElement(XLOPER& out, const host::Value& e) {
  switch (e.type()) {
    case host::ValueType::Number: setNumber(out, e.number()); return true;
    case host::ValueType::Boolean: setBool(out, e.boolean()); return true;
    case host::ValueType::Error: setError(out, host::errorNumber(e.error())); return true;
    case host::ValueType::Text: return false;
    default: setNil(out); return true;
  }
}

// Fills the XLOPER of a P or R argument from the frame's buffers of slot i.
bool fillOper(CallFrame& frame, size_t i, const host::Value& v, bool keepReference, uint32_t callerSheet,
              host::CallContext& context) {
  XLOPER& x = frame.opers[i];
  switch (v.type()) {
    case host::ValueType::Number: setNumber(x, v.number()); return true;
    case host::ValueType::Boolean: setBool(x, v.boolean()); return true;
    case host::ValueType::Error: setError(x, host::errorNumber(v.error())); return true;
    case host::ValueType::Empty: setNil(x); return true;
    case host::ValueType::Missing: x.xltype = xltypeMissing; return true;
    case host::ValueType::Text:
      writeCounted(frame.texts[i].data(), v.text());
      x.val.str = frame.texts[i].data();
      x.xltype = xltypeStr;
      return true;
    case host::ValueType::Reference: {
      const auto& areas = v.areas();
      if (keepReference) {
        if (areas.size() == 1 && areas.front().sheet == callerSheet) {
          const host::RangeRef& a = areas.front();
          x.val.sref.count = 1;
          x.val.sref.ref = XLREF{uint16_t(a.row1), uint16_t(a.row2), uint8_t(a.column1), uint8_t(a.column2)};
          x.xltype = xltypeSRef;
          return true;
        }
        for (const auto& a : areas)
          if (a.sheet != areas.front().sheet) return false;
        auto& list = frame.areaLists[i];
        list.assign(1 + 3 * areas.size(), 0);  // count, then three 16-bit words per area
        auto* mref = reinterpret_cast<XLMREF*>(list.data());
        mref->count = uint16_t(areas.size());
        for (size_t k = 0; k < areas.size(); ++k) {
          const host::RangeRef& a = areas[k];
          mref->reftbl[k] = XLREF{uint16_t(a.row1), uint16_t(a.row2), uint8_t(a.column1), uint8_t(a.column2)};
        }
        x.val.mref.lpmref = mref;
        x.val.mref.idSheet = areas.front().sheet;
        x.xltype = xltypeRef;
        return true;
      }
      if (areas.size() != 1) return false;
      if (areas.front().isCell()) {
        const host::RangeRef& a = areas.front();
        host::Value cell = context.cellValue(a.sheet, a.row1, a.column1);
        return !cell.isReference() && fillOper(frame, i, cell, false, callerSheet, context);
      }
      return fillOper(frame, i, context.toArray(v), false, callerSheet, context);
    }
    case host::ValueType::Array: {
      size_t n = size_t(v.rows()) * v.columns();
      if (v.rows() > 0xFFFF || v.columns() > 0xFFFF) return false;
      size_t textBytes = 0;
      for (const host::Value& e : v.elements())
        if (e.isText()) textBytes += countedPrefix(e.text()).size() + 1;
      auto& elements = frame.elements[i];
      auto& texts = frame.elementTexts[i];
      elements.resize(n);
      texts.resize(textBytes);
      size_t offset = 0;
      for (size_t k = 0; k < n; ++k) {
        const host::Value& e = v.elements()[k];
        XLOPER& out = elements[k];
        if (setPlainElement(out, e)) continue;
        writeCounted(texts.data() + offset, e.text());
        out.val.str = texts.data() + offset;
        out.xltype = xltypeStr;
        offset += countedPrefix(e.text()).size() + 1;
      }
      x.val.array.lparray = elements.data();
      x.val.array.rows = uint16_t(v.rows());
      x.val.array.columns = uint16_t(v.columns());
      x.xltype = xltypeMulti;
      return true;
    }
  }
  return false;
}

bool isInteger(ArgKind kind) {
  return kind == ArgKind::Int16 || kind == ArgKind::Int32 || kind == ArgKind::UInt16 || kind == ArgKind::Bool16;
}
// A number as the general call passes it for an integer argument; false where that call gives #VALUE!.
bool integerValue(ArgKind kind, double number, uint64_t& value) {
  switch (kind) {
    case ArgKind::Bool16: value = number != 0 ? 1 : 0; return true;
    case ArgKind::Int16:
      if (!(number >= -32768 && number < 32768)) return false;
      value = uint64_t(int64_t(int16_t(std::trunc(number))));
      return true;
    case ArgKind::UInt16:
      if (!(number >= 0 && number < 65536)) return false;
      value = uint16_t(number);
      return true;
    default:  // Int32
      if (!(number >= -2147483648.0 && number < 2147483648.0)) return false;
      value = uint64_t(int64_t(int32_t(std::trunc(number))));
      return true;
  }
}

// The value of a P or R result, the XLOPER then freed as its bits ask.
host::Value xloperResult(Registration& r, XLOPER* x, const host::CellAddress& caller) {
  if (x == nullptr) return host::Value(host::ErrorCode::Num);
  host::Value out = x->xltype == xltypeNum ? host::Value(x->val.num) : fromXloper(*x, caller.sheet);
  if (x->xltype & xlbitXLFree) {
    x->xltype &= ~xlbitXLFree;
    freeHostMemory(*x);
  } else if ((x->xltype & xlbitDLLFree) && r.addin && r.addin->autoFree) {
    r.addin->autoFree(x);
  }
  return out;
}

// A P or R result as a plain number in `number` (true), else as a value in `out`.
bool xloperOutcome(Registration& r, XLOPER* x, const host::CellAddress& cell, double& number, host::Value& out) {
  if (x != nullptr && x->xltype == xltypeNum) {  // no bit asks for the value to be freed
    number = x->val.num;
    return true;
  }
  out = xloperResult(r, x, cell);
  return false;
}

// Marks a call site in use for as long as a call through it runs, counted among the sites in use.
struct Busy {
  bool& flag;
  int& sites;
  Busy(bool& f, int& count) : flag(f), sites(count) {
    flag = true;
    ++sites;
  }
  ~Busy() {
    flag = false;
    --sites;
  }
};

// A formula's call of a registered function whose arguments are numbers, arrays of the formula's own and
// ranges: the XLOPERs of its P arguments (an array's elements too) and its list of native arguments are
// built once, when the formula is compiled, together with where each of the call's numbers goes, and the
// integers of the formula's constants are placed then; a call writes the other numbers and calls the
// procedure. Arguments that the formula omits, or that lie beyond its own, are omitted as in the general
// call: xltypeMissing for P, 0 for B.
class PreparedSite final : public host::PreparedCall {
 public:
  // Null unless every argument given is taken as a value XLOPER (P: a cell's value, a range's values, not a
  // reference), a double or an integer, and every omitted one as an XLOPER or a double. An array or a range
  // goes only to a P argument, and an array only of numbers, booleans and errors. An omitted argument goes
  // as a missing XLOPER, also where the function takes a reference (R). Null too for a constant that its
  // integer argument refuses: the general call gives its #VALUE!.
  static std::unique_ptr<host::PreparedCall> make(ApplicationState& state, Registration& r,
                                                  std::span<const host::PreparedArgument> args) {
    const size_t count = args.size();
    if (count > r.args.size()) return nullptr;
    for (size_t i = 0; i < r.args.size(); ++i) {
      const ArgKind kind = r.args[i];
      const bool given = i < count && !args[i].omitted;
      const bool taken =
          kind == ArgKind::Xloper || kind == ArgKind::Double || (given ? isInteger(kind) : kind == ArgKind::Reference);
      uint64_t value;
      if (!taken || (given && isInteger(kind) && args[i].constant && !integerValue(kind, args[i].number, value)))
        return nullptr;
      if (given && (args[i].array || args[i].rows) && (kind != ArgKind::Xloper || !plainArray(args[i]))) return nullptr;
      if (given && args[i].text && (kind != ArgKind::Xloper || args[i].text->text().size() > 255)) return nullptr;
    }
    return std::unique_ptr<host::PreparedCall>(new PreparedSite(state, r, args));
  }

  ~PreparedSite() override {
    // A library the site keeps loaded (module_) gets its record back; an add-in's only while its registration
    // stands (a closed add-in took its records with it).
    if (direct_.release && (module_ || *alive_)) direct_.release(direct_.record);
  }
  PreparedSite(const PreparedSite&) = delete;
  PreparedSite& operator=(const PreparedSite&) = delete;

  bool call(const double* args, const host::CellAddress& caller, host::Value& result) override {
    double number;
    switch (callForNumber(args, caller, number, result)) {
      case Made::Nothing: return false;
      case Made::Number: result = host::Value(number); return true;
      case Made::Value: return true;
    }
    return false;
  }

  Made callForNumber(const double* args, const host::CellAddress& caller, double& number,
                     host::Value& result) override {
    if (direct_.take)
      if (const Made made = takeDirect(caller, number, result); made != Made::Nothing) return made;
    if (wordsOnly_)
      return arrays_.empty() ? callWords<false>(args, caller, number, result)
                             : callWords<true>(args, caller, number, result);
    return arrays_.empty() ? callMixed<false>(args, caller, number, result)
                           : callMixed<true>(args, caller, number, result);
  }

  DirectTake directTake() override {
    if (!direct_.take) return {};
    return {
        direct_.take,
        direct_.takeRun,
        direct_.record,
        &busy_,
        &state_.busySites,
        alive_.get(),
        &registration_.info.calls,
        arrays_.empty() ? &settleTaken<&PreparedSite::callWords<false>> : &settleTaken<&PreparedSite::callWords<true>>};
  }

  NumberEntry numberEntry() const override {
    if (direct_.take)
      return arrays_.empty() ? &enterDirect<&PreparedSite::callWords<false>>
                             : &enterDirect<&PreparedSite::callWords<true>>;
    if (wordsOnly_)
      return arrays_.empty() ? &enter<&PreparedSite::callWords<false>> : &enter<&PreparedSite::callWords<true>>;
    return arrays_.empty() ? &enter<&PreparedSite::callMixed<false>> : &enter<&PreparedSite::callMixed<true>>;
  }

 private:
  using Road = Made (PreparedSite::*)(const double*, const host::CellAddress&, double&, host::Value&);

  // Flattened: the road and the procedure's call are made here, the machine code's one call before the
  // procedure's.
  // Not inlined into enterDirect, whose direct road then needs none of the registers it saves.
  template <Road road>
  [[gnu::flatten, gnu::noinline]] static Outcome enter(PreparedCall* call, const double* args,
                                                       const host::CellAddress* caller, host::Value* result) noexcept {
    auto& site = static_cast<PreparedSite&>(*call);
    const uint64_t hostCalls = site.state_.hostCalls;
    double number = 0;
    Made made;
    try {
      made = (site.*road)(args, *caller, number, *result);
    } catch (...) {
      made = Made::Value;  // a failing function gives an error value, as its general call does
      *result = host::Value(host::ErrorCode::Value);
    }
    // A number the procedure made while asking the host something (which may have changed cells) is
    // stored by the host's own road.
    if (made == Made::Number && (number != number || site.state_.hostCalls != hostCalls)) [[unlikely]] {
      *result = host::Value(number);
      made = Made::Value;
    }
    return {number, uint64_t(made)};
  }

  // The library's direct call first; where it declines, the procedure's call as usual.
  template <Road road>
  static Outcome enterDirect(PreparedCall* call, const double* args, const host::CellAddress* caller,
                             host::Value* result) noexcept {
    auto& site = static_cast<PreparedSite&>(*call);
    double number = 0;
    const Made made = site.takeDirect(*caller, number, *result);
    if (made == Made::Nothing) return enter<road>(call, args, caller, result);
    return entryOutcome(made, number, *result);
  }

  // An outcome of the library's function that the machine code does not store itself (see DirectTake).
  template <Road road>
  static Outcome settleTaken(PreparedCall* call, const double* args, const host::CellAddress* caller,
                             host::Value* result, int64_t outcome, double number) noexcept {
    if (outcome == VEXA_DIRECT_DECLINED) return enter<road>(call, args, caller, result);
    auto& site = static_cast<PreparedSite&>(*call);
    return entryOutcome(site.directMade(int(outcome), *caller, *result), number, *result);
  }

  // A number entry's outcome of what the library's function made: a NaN as enter gives the procedure's.
  static Outcome entryOutcome(Made made, double number, host::Value& result) {
    if (made == Made::Number && number != number) [[unlikely]] {
      result = host::Value(number);
      made = Made::Value;
    }
    return {number, uint64_t(made)};
  }

  // The library's direct call: what the procedure would have returned, or Nothing where it declines. It
  // never calls into the host, so the procedure's frame is not needed; the call is counted as the
  // procedure's.
  Made takeDirect(const host::CellAddress& caller, double& number, host::Value& result) {
    if (unavailable()) return Made::Nothing;
    const int outcome = direct_.take(direct_.record, &number);
    if (outcome == VEXA_DIRECT_DECLINED) return Made::Nothing;
    return directMade(outcome, caller, result);
  }
  // A call the library's function took: a number (0), else the error it gave.
  Made directMade(int outcome, const host::CellAddress& caller, host::Value& result) {
    ++registration_.info.calls;
    if (outcome == 0) return Made::Number;
    XLOPER error;
    error.xltype = xltypeErr;
    error.val.err = outcome;
    result = fromXloper(error, caller.sheet);
    return Made::Value;
  }

  // A call whose every argument is the formula's own constant: the library is offered it, with the
  // arguments' words as a call gives them, and takes it directly where it can.
  void prepareDirect(std::span<const host::PreparedArgument> args) {
    if (!state_.directCalls || !wordsOnly_ || !registration_.prepareDirect || !integers_.empty()) return;
    std::vector<double> numbers;  // a call's numbers: the constants' own
    for (const host::PreparedArgument& a : args) {
      if (!a.omitted && !a.array && !a.constant) return;
      if (a.numbers() == 1) numbers.push_back(a.number);
    }
    const bool written = arrays_.empty()
                             ? writeArguments<false>(numbers.data(), [](const IntegerArgument&, uint64_t) {})
                             : writeArguments<true>(numbers.data(), [](const IntegerArgument&, uint64_t) {});
    VexaDirectCall direct{};
    if (written && registration_.prepareDirect(registration_.entry, words_.data(), int(words_.size()), &direct) &&
        direct.take) {
      direct_ = direct;
      module_ = registration_.module;
    }
  }

  // A registration gone (its formulas are compiled again before the next calculation), or a call of this
  // very site from inside itself, takes the general call.
  bool unavailable() const { return busy_ || !*alive_; }

  // An array or a range of the size an XLOPER holds, an array without texts.
  static bool plainArray(const host::PreparedArgument& arg) {
    if (!arg.array) return arg.rows <= 0xFFFF && arg.columns <= 0xFFFF;
    XLOPER element;
    return arg.array->rows() <= 0xFFFF && arg.array->columns() <= 0xFFFF &&
           std::all_of(arg.array->elements().begin(), arg.array->elements().end(),
                       [&element](const host::Value& e) { return setPlainElement(element, e); });
  }

  // Writes the call's numbers into the XLOPERs, and an integer that differs from the last call's through
  // `place`; false when one is out of its type's range (the general call's #VALUE!). The doubles are the
  // mixed shape's own: the words-only shape has none. Sites without arrays (most) skip their loop.
  template <bool kArrays, typename Place>
  bool writeArguments(const double* args, Place place) {
    // The procedure may have written into its XLOPERs: each is written whole on every call, constants too
    // (an array's elements copied from those made when the site was prepared).
    for (const OperArgument& a : opers_) setNumber(*a.oper, args[a.from]);
    if constexpr (kArrays) {
      for (ArrayArgument& a : arrays_) {
        if (a.prepared.empty()) {
          for (size_t k = 0; k < a.elements.size(); ++k) setNumber(a.elements[k], args[a.from + k]);
        } else {
          std::copy(a.prepared.begin(), a.prepared.end(), a.elements.begin());
        }
        a.oper->val.array.lparray = a.elements.data();
        a.oper->val.array.rows = a.rows;
        a.oper->val.array.columns = a.columns;
        a.oper->xltype = xltypeMulti;
      }
    }
    for (XLOPER* x : omitted_) x->xltype = xltypeMissing;
    for (TextArgument& t : texts_) {
      std::copy(t.prepared.begin(), t.prepared.end(), t.given.begin());
      t.oper->val.str = t.given.data();
      t.oper->xltype = xltypeStr;
    }
    for (IntegerArgument& a : integers_) {
      // A cell's number often stays from one calculation to the next: an integer passed last is still in place.
      const double given = args[a.from];
      if (sameNumber(a.last, given)) continue;
      uint64_t value;
      if (!integerValue(a.kind, given, value)) return false;
      place(a, value);
      a.last = given;
    }
    return true;
  }

  // The add-ins' common shape: every argument a word (an XLOPER's address or an integer) and an XLOPER
  // returned. The procedure is called with its own count of words.
  template <bool kArrays>
  [[gnu::flatten]] Made callWords(const double* args, const host::CellAddress& caller, double& number,
                                  host::Value& result) {
    if (unavailable() ||
        !writeArguments<kArrays>(args, [this](const IntegerArgument& a, uint64_t value) { words_[a.word] = value; }))
      return Made::Nothing;
    const Busy busy(busy_, state_.busySites);
    const ProcedureScope scope(state_, registration_, &caller, counts_);
    auto* out = reinterpret_cast<XLOPER*>(uintptr_t(integerCall_(registration_.entry, words_.data())));
    return xloperOutcome(registration_, out, caller, number, result) ? Made::Number : Made::Value;
  }

  // Any other shape: doubles among the arguments, or another kind of result.
  template <bool kArrays>
  [[gnu::flatten]] Made callMixed(const double* args, const host::CellAddress& caller, double& number,
                                  host::Value& result) {
    if (unavailable() || !writeArguments<kArrays>(args, [this](const IntegerArgument& a, uint64_t value) {
          native_.setInteger(a.at, value);
        }))
      return Made::Nothing;
    for (const NativeArgument& a : doubles_) native_.setDouble(a.at, args[a.from]);
    const Busy busy(busy_, state_.busySites);
    return state_.callProcedure(registration_, native_, caller, true, number, result) ? Made::Number : Made::Value;
  }

  // Where the call's number `from` goes: an XLOPER, a double's or an integer's place in native_.
  struct OperArgument {
    XLOPER* oper;
    uint32_t from;
  };
  struct NativeArgument {
    int at;
    uint32_t from;
  };
  struct IntegerArgument {
    int at;
    uint32_t word;  // the argument's place among words_
    uint32_t from;
    ArgKind kind;
    double last;  // the number whose integer is in place
  };
  // A constant text as a counted string: the one made when the site was prepared, and the one the procedure is
  // given.
  struct TextArgument {
    XLOPER* oper;
    std::string prepared, given;
  };
  // An array of the formula's own, its elements made once (`prepared`), or a range, whose numbers start at
  // `from`.
  struct ArrayArgument {
    XLOPER* oper;
    uint32_t from;
    uint16_t rows, columns;
    std::vector<XLOPER> elements;  // what the procedure is given
    std::vector<XLOPER> prepared;  // an array's; empty for a range
  };

  PreparedSite(ApplicationState& state, Registration& r, std::span<const host::PreparedArgument> args)
      : state_(state), registration_(r), alive_(r.alive), xlopers_(r.args.size()) {
    const size_t count = args.size();
    bool words = r.result == ArgKind::Xloper || r.result == ArgKind::Reference;
    uint32_t from = 0;  // where the argument's numbers start among a call's
    for (uint32_t i = 0; i < r.args.size(); from += i < count ? uint32_t(args[i].numbers()) : 0, ++i) {
      const ArgKind kind = r.args[i];
      const bool given = i < count && !args[i].omitted;
      XLOPER* x = &xlopers_[i];
      if (kind == ArgKind::Double) {
        const int at = native_.addDouble(0);
        if (given) doubles_.push_back({at, from});
        words = false;
        words_.push_back(0);
      } else if (isInteger(kind)) {
        // An integer goes by value, so the procedure cannot change a constant's: it is placed once, here (make
        // checked its range). 0 is every kind's integer of 0.
        uint64_t value = 0;
        if (args[i].constant) integerValue(kind, args[i].number, value);
        const int at = native_.addInteger(value);
        if (!args[i].constant) integers_.push_back({at, i, from, kind, 0.0});
        words_.push_back(value);
      } else {
        native_.addPointer(x);  // the XLOPER's value and type are set by each call
        words_.push_back(reinterpret_cast<uintptr_t>(x));
        if (!given)
          omitted_.push_back(x);
        else if (args[i].array)
          arrays_.push_back(preparedArray(x, *args[i].array));
        else if (args[i].text)
          texts_.push_back(preparedText(x, args[i].text->text()));
        else if (args[i].rows)
          arrays_.push_back(
              {x, from, uint16_t(args[i].rows), uint16_t(args[i].columns), std::vector<XLOPER>(args[i].numbers()), {}});
        else
          opers_.push_back({x, from});
      }
    }
    integerCall_ = integerCall(words_.size());
    wordsOnly_ = words && integerCall_ != nullptr;
    prepareDirect(args);
  }

  static bool sameNumber(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }  // 0 is not -0

  static TextArgument preparedText(XLOPER* x, std::string_view text) {
    TextArgument t{x, std::string(text.size() + 1, '\0'), {}};
    writeCounted(t.prepared.data(), text);
    t.given = t.prepared;
    return t;
  }

  static ArrayArgument preparedArray(XLOPER* x, const host::Value& array) {
    ArrayArgument a{x, 0, uint16_t(array.rows()), uint16_t(array.columns()), {}, {}};
    a.prepared.resize(array.elements().size());
    for (size_t k = 0; k < a.prepared.size(); ++k) setPlainElement(a.prepared[k], array.elements()[k]);
    a.elements = a.prepared;
    return a;
  }

  ApplicationState& state_;
  Registration& registration_;
  const bool counts_ = ProcedureScope::countsAsFunction(registration_);  // a registration's type stays
  std::shared_ptr<const bool> alive_;
  bool busy_ = false;
  std::vector<XLOPER> xlopers_;  // never resized: native_ and words_ hold their addresses
  // The arguments as words in their order, when every one is an XLOPER's address or an integer (the
  // integers kept from call to call as in native_), and the call of that many words.
  bool wordsOnly_ = false;
  std::vector<uint64_t> words_;
  IntegerCall integerCall_ = nullptr;
  std::vector<OperArgument> opers_;
  std::vector<NativeArgument> doubles_;
  std::vector<IntegerArgument> integers_;
  std::vector<ArrayArgument> arrays_;
  std::vector<TextArgument> texts_;
  std::vector<XLOPER*> omitted_;
  NativeArguments native_;
  VexaDirectCall direct_{};  // the library's direct call of this site; none without `take`
  std::shared_ptr<void> module_;  // the library of a direct call that is not an add-in, kept loaded
};

}  // namespace

Registration* ApplicationState::registrationByName(std::string_view functionText) const {
  for (auto it = registrations.rbegin(); it != registrations.rend(); ++it)
    if (!(*it)->info.functionText.empty() && equalsIgnoreCase((*it)->info.functionText, functionText)) return it->get();
  return nullptr;
}

Registration* ApplicationState::registrationById(double id) const {
  for (const auto& r : registrations)
    if (r->info.id == id) return r.get();
  return nullptr;
}

int ApplicationState::registerProcedure(std::span<LPXLOPER> args, XLOPER& result) {
  setError(result, xlerrValue);
  if (args.size() < 3) return xlretInvCount;
  auto reg = std::make_unique<Registration>();
  RegistrationInfo& info = reg->info;
  info.module = argumentText(args[0]);
  info.procedure = argumentText(args[1]);
  info.typeText = argumentText(args[2]);
  if (args.size() > 3) info.functionText = argumentText(args[3]);
  if (args.size() > 4) info.argumentText = argumentText(args[4]);
  double macroType = 1;
  if (args.size() > 5 && argumentNumber(args[5], macroType)) info.macroType = int(macroType);
  if (args.size() > 6) info.category = argumentText(args[6]);
  if (args.size() > 9) info.functionHelp = argumentText(args[9]);
  if (args.size() > 10) info.argumentHelps.reserve(args.size() - 10);
  for (std::size_t i = 10; i < args.size(); ++i) info.argumentHelps.push_back(argumentText(args[i]));
  if (info.module.empty() || info.procedure.empty() ||
      !parseTypeText(info.typeText, reg->result, reg->args, info.isVolatile, info.macroSheetEquivalent) ||
      info.macroType < 0 || info.macroType > 2)
    return xlretSuccess;

  // The module: an add-in the host loaded, else a library of the process found by its bare file name,
  // else a library beside the registering add-in.
  std::string fileName = builtFileName(info.module);
  reg->addin = findAddin(fileName);
  if (reg->addin) {
    reg->entry = reg->addin->library.entry(info.procedure);
    reg->prepareDirect = reg->addin->prepareDirect;
  } else {
    // A library's rows come one after another: the newest registration naming the same module already
    // holds it (and what it answers for VexaPrepareDirectCall), and the process's libraries need not be
    // searched again.
    auto same = std::find_if(registrations.rbegin(), registrations.rend(),
                             [&](const auto& r) { return r->module && r->info.module == info.module; });
    if (same != registrations.rend()) {
      reg->module = (*same)->module;
      reg->prepareDirect = (*same)->prepareDirect;
    } else {
      reg->module = findLoadedModule(fileName);
      if (!reg->module && openingAddin) {
        auto file = win::Library::find(openingAddin->path.parent_path(), bareName(info.module));
        if (file) {
          void* handle = dlopen(file->c_str(), RTLD_NOW | RTLD_LOCAL);
          if (handle) reg->module = std::shared_ptr<void>(handle, [](void* h) { dlclose(h); });
        }
      }
      if (reg->module)
        reg->prepareDirect =
            reinterpret_cast<VexaPrepareDirectCallProc>(dlsym(reg->module.get(), "VexaPrepareDirectCall"));
    }
    if (reg->module) reg->entry = dlsym(reg->module.get(), info.procedure.c_str());
  }
  if (reg->entry == nullptr) return xlretSuccess;

  info.id = nextRegisterId++;
  Registration* registration = reg.get();
  registrations.push_back(std::move(reg));
  if (!info.functionText.empty()) {
    host::FunctionSpec spec;
    spec.name = info.functionText;
    spec.minArgs = 0;
    spec.maxArgs = int(registration->args.size());
    spec.isVolatile = info.isVolatile;
    // P and R arguments take references as they come (P reads their values itself); the others a value.
    std::string kinds(registration->args.size(), 'V');
    for (size_t i = 0; i < kinds.size(); ++i)
      if (registration->args[i] == ArgKind::Xloper || registration->args[i] == ArgKind::Reference) kinds[i] = 'R';
    if (!kinds.empty()) spec.argKinds = std::move(kinds);
    if (info.macroType == 2) {
      // A command runs when a running macro comes to its cell, once; a recalculation of its cell (a worksheet's, or a
      // macro sheet's outside its macro) does not run it. While it runs, the cells it has calculated run no command.
      spec.body = [this, registration](host::CallContext& context, std::span<const host::Value> values) {
        if (!macroCellRunning) return host::Value(host::ErrorCode::Value);
        macroCellRunning = false;
        struct Restore {
          bool& flag;
          ~Restore() { flag = true; }
        } restore{macroCellRunning};
        return invoke(*registration, values, context, true);
      };
    } else {
      spec.body = [this, registration](host::CallContext& context, std::span<const host::Value> values) {
        return invoke(*registration, values, context, true);
      };
      spec.prepare = [this, registration](std::span<const host::PreparedArgument> args) {
        return PreparedSite::make(*this, *registration, args);
      };
    }
    host.registerFunction(std::move(spec));
  }
  setNumber(result, info.id);
  return xlretSuccess;
}

void ApplicationState::unregister(Registration& registration) {
  auto self =
      std::find_if(registrations.begin(), registrations.end(), [&](const auto& r) { return r.get() == &registration; });
  if (self == registrations.end()) return;
  // A function text belongs to its newest registration; an older one leaves it alone.
  const std::string& name = registration.info.functionText;
  bool newer = std::any_of(self + 1, registrations.end(), [&](const auto& r) {
    return !name.empty() && equalsIgnoreCase(r->info.functionText, name);
  });
  if (!name.empty() && !newer) host.unregisterFunction(name);
  registrations.erase(self);
}

host::Value ApplicationState::invoke(Registration& r, std::span<const host::Value> values, host::CallContext& context,
                                     bool fromCell) {
  std::unique_ptr<CallFrame> spare;
  CallFrame* frame;
  if (r.busy) {
    spare = std::make_unique<CallFrame>();
    frame = spare.get();
  } else {
    if (!r.frame) r.frame = std::make_unique<CallFrame>();
    frame = r.frame.get();
  }
  struct Busy {
    Registration& r;
    bool was;
    explicit Busy(Registration& reg) : r(reg), was(reg.busy) { r.busy = true; }
    ~Busy() { r.busy = was; }
  } busy(r);

  const host::CellAddress& cell = context.caller();
  NativeArguments& native = frame->native;
  native.clear();
  static const host::Value missing = host::Value::missing();
  for (size_t i = 0; i < r.args.size(); ++i) {
    const host::Value& raw = i < values.size() ? values[i] : missing;
    ArgKind kind = r.args[i];
    if (kind == ArgKind::Xloper || kind == ArgKind::Reference) {
      if (!fillOper(*frame, i, raw, kind == ArgKind::Reference, cell.sheet, context))
        return host::Value(host::ErrorCode::Value);
      native.addPointer(&frame->opers[i]);
      continue;
    }
    host::Value v = raw.isReference() ? context.scalar(raw) : raw;
    if (v.isError()) return v;
    if (kind == ArgKind::Text || kind == ArgKind::TextInPlace) {
      std::string text = v.isText() ? std::string(v.text()) : (v.isMissing() ? std::string() : host::displayText(v));
      if (text.size() > 255) return host::Value(host::ErrorCode::Value);
      char* buffer = frame->texts[i].data();
      std::memcpy(buffer, text.data(), text.size());
      std::memset(buffer + text.size(), 0, frame->texts[i].size() - text.size());
      native.addPointer(buffer);
      continue;
    }
    double number;
    if (!numberOf(v, number)) return host::Value(host::ErrorCode::Value);
    if (kind == ArgKind::Double) {
      native.addDouble(number);
      continue;
    }
    uint64_t value;
    if (!integerValue(kind, number, value)) return host::Value(host::ErrorCode::Value);
    native.addInteger(value);
  }

  return callProcedure(r, native, cell, fromCell);
}

host::Value ApplicationState::callProcedure(Registration& r, const NativeArguments& native,
                                            const host::CellAddress& cell, bool fromCell) {
  double number;
  host::Value out;
  if (callProcedure(r, native, cell, fromCell, number, out)) return host::Value(number);
  return out;
}

bool ApplicationState::callProcedure(Registration& r, const NativeArguments& native, const host::CellAddress& cell,
                                     bool fromCell, double& number, host::Value& out) {
  const ProcedureScope scope(*this, r, fromCell ? &cell : nullptr);
  bool plain = false;
  if (r.result == ArgKind::Xloper || r.result == ArgKind::Reference) {  // the add-ins' common result first
    plain = xloperOutcome(r, reinterpret_cast<XLOPER*>(uintptr_t(native.callInteger(r.entry))), cell, number, out);
  } else if (r.result == ArgKind::Double) {
    number = native.callDouble(r.entry);
    plain = std::isfinite(number);
    if (!plain) out = host::Value(host::ErrorCode::Num);
  } else {
    const uint64_t raw = native.callInteger(r.entry);
    switch (r.result) {
      case ArgKind::Int16: number = double(int16_t(raw)), plain = true; break;
      case ArgKind::UInt16: number = double(uint16_t(raw)), plain = true; break;
      case ArgKind::Int32: number = double(int32_t(raw)), plain = true; break;
      case ArgKind::Bool16: out = host::Value(int16_t(raw) != 0); break;
      case ArgKind::Text: {
        const char* text = reinterpret_cast<const char*>(uintptr_t(raw));
        out = text ? host::Value(std::string_view(text, strnlen(text, 255))) : host::Value(host::ErrorCode::Value);
        break;
      }
      default: out = host::Value(true); break;  // nothing returned: a command that ran
    }
  }
  return plain;
}

}  // namespace vexa::xll
