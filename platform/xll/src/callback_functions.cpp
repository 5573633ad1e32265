// The special functions of the XLL interface: xlFree, xlCoerce, xlSet, xlSheetId, xlSheetNm, xlAbort,
// xlGetInst, xlGetHwnd, xlGetName (xlUDF is numbered as a function; xlEnableXLMsgs and xlDisableXLMsgs are
// answered by ApplicationState::call).
#include "call_arguments.h"
#include "vexa/win/process.h"

namespace vexa::xll {
namespace {

// Answers the special calls by which an add-in frees host memory, converts and writes values, and
// asks about sheets, breaks and itself. callSpecial wraps the raw argument list in CallArguments
// and switches on the function number; the returned code says whether the call could be answered,
// and the answer itself goes into the result XLOPER. Conversion runs in stages: a reference is
// resolved to an area, its cells are read, and coerceScalar fits a single value to the requested
// type mask. Branches that return a failure code leave the result unwritten.
int xltypeOf(const host::Value& v) {
  switch (v.type()) {
    case host::ValueType::Number: return xltypeNum;
    case host::ValueType::Text: return xltypeStr;
    case host::ValueType::Boolean: return xltypeBool;
    case host::ValueType::Error: return xltypeErr;
    case host::ValueType::Array: return xltypeMulti;
    case host::ValueType::Missing: return xltypeMissing;
    case host::ValueType::Reference: return xltypeRef;
    default: return xltypeNil;
  }
}

bool textNumber(std::string_view text, double& out) {
  text = trimBlanks(text);
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), out);
  // `out` may be written even when this is false: "12abc" stores 12 and then fails the end test.
  // Use the number only after a true result.
  return !text.empty() && error == std::errc() && end == text.data() + text.size();
}

// A plain value converted to one of the types of `mask`, in the order number, text, boolean, integer,
// array; false when none fits.
bool coerceScalar(const host::Value& v, int mask, XLOPER& out) {
  int type = xltypeOf(v);
  // A value already of a requested type passes unchanged, ahead of the conversion order: the text
  // "5" stays text under a mask of number and text.
  if (type & mask) {
    setHostValue(out, v);
    return true;
  }
  // Errors are not converted, so they get through only when the mask names xltypeErr itself.
  if (v.isError()) return false;
  double number = 0;
  // An empty value counts as 0, and a text counts only when all of it parses as a number.
  bool numeric = v.isNumber() || v.isEmpty() || v.isBoolean() || (v.isText() && textNumber(v.text(), number));
  if (v.isNumber()) number = v.number();
  if (v.isBoolean()) number = v.boolean() ? 1 : 0;
  if ((mask & xltypeNum) && numeric) {
    setNumber(out, number);
    return true;
  }
  // This step takes whatever reaches it, so the boolean, integer and array steps below matter only
  // for masks without xltypeStr.
  if (mask & xltypeStr) {
    setHostText(out, v.isText() ? std::string(v.text()) : host::displayText(v));
    return true;
  }
  if (mask & xltypeBool) {
    if (v.isText() && (equalsIgnoreCase(v.text(), "TRUE") || equalsIgnoreCase(v.text(), "FALSE"))) {
      setBool(out, equalsIgnoreCase(v.text(), "TRUE"));
      return true;
    }
    // Numeric text is kept out here: "1" does not become TRUE but goes on to the integer and array
    // steps.
    if (numeric && !v.isText()) {
      setBool(out, number != 0);
      return true;
    }
  }
  // The range is tested first because casting a double that does not fit int16_t is undefined. The
  // cast drops the fraction toward zero: 2.9 gives 2 and -2.9 gives -2.
  if ((mask & xltypeInt) && numeric && number >= -32768 && number < 32768) {
    setInt(out, int16_t(number));
    return true;
  }
  if (mask & xltypeMulti) {
    setHostValue(out, host::Value::array(1, 1, {v}));
    return true;
  }
  return false;
}

// The area of an xltypeRef of one well-formed area.
std::optional<host::RangeRef> oneArea(const XLOPER& x) {
  const XLMREF* list = typeOf(x) == xltypeRef ? x.val.mref.lpmref : nullptr;
  // The list may be null, as in the sheet-only reference that xlSheetId returns. Anything rejected
  // here takes the general route through a host value.
  if (list == nullptr || list->count != 1) return std::nullopt;
  const XLREF& r = list->reftbl[0];
  if (r.rwFirst > r.rwLast || r.colFirst > r.colLast) return std::nullopt;
  return host::RangeRef{x.val.mref.idSheet, r.rwFirst, r.rwLast, r.colFirst, r.colLast};
}

}  // namespace

int ApplicationState::callSpecial(int function, XLOPER& out, std::span<LPXLOPER> list) {
  CallArguments args(*this, list);
  switch (function) {
    case xlFree:
      for (LPXLOPER x : list) freeHostMemory(*x);
      setNil(out);
      return xlretSuccess;

    case xlCoerce: {
      if (args.size() < 1) return xlretInvCount;
      const int valueTypes = xltypeNum | xltypeStr | xltypeBool | xltypeErr | xltypeMulti | xltypeNil | xltypeInt;
      // With no type argument the mask holds the value types but no reference type, so a reference
      // is read for its contents.
      int mask = args.given(1) ? int(args.number(1, 0)) : valueTypes;
      // A reference of one area asked for its values (the outputs' block, every iteration) is read without
      // making a reference value first.
      std::optional<host::RangeRef> area = (mask & valueTypes) ? oneArea(args[0]) : std::nullopt;
      host::Value v;
      // `v` must be filled when only a reference type is wanted, because the branch that returns
      // references reads v.areas(). That is why oneArea is tried only for masks with a value type.
      if (!area) {
        v = args.value(0);
        if (v.isReference()) area = v.areas().front();
      }
      if (area) {
        const host::RangeRef& a = *area;
        // A mask that names both reference and value types reads the cells; the reference is
        // handed back only when no value type is allowed.
        if ((mask & (xltypeRef | xltypeSRef)) && !(mask & valueTypes)) {
          if (mask & xltypeRef)
            setHostReference(out, a.sheet, v.areas());
          else if (a.sheet == currentSheet() && v.areas().size() == 1) {
            // This form has no sheet id or area list, so it can stand only for one area on the
            // current sheet.
            out.val.sref.count = 1;
            out.val.sref.ref = XLREF{uint16_t(a.row1), uint16_t(a.row2), uint8_t(a.column1), uint8_t(a.column2)};
            out.xltype = xltypeSRef;
          } else {
            return xlretInvXloper;
          }
          return xlretSuccess;
        }
        const host::Sheet* sheet = host.sheetById(a.sheet);
        if (!sheet) return xlretInvXloper;
        // A cell read during a calculation has this calculation's value, even when the caller does not
        // depend on it (outside one, as the outputs are read, nothing is due).
        const bool calculating = host.calculating();
        auto calculateNow = [&](uint32_t r, uint32_t c) {
          if (calculating) host.calculateIfDue(host::CellAddress{a.sheet, r, uint16_t(c)});
        };
        if (!a.isCell() && (mask & xltypeMulti)) {
          // The array's dimensions are 16-bit, so 65536 rows would not fit. The call still
          // succeeds, with a number error as its result.
          if (a.rows() > 0xFFFF || a.columns() > 0xFFFF) {
            setError(out, xlerrNum);
            return xlretSuccess;
          }
          // Each iteration reads its outputs this way: the cells go straight into the result, a number
          // without making a value.
          XLOPER* element = setHostArray(out, uint16_t(a.rows()), uint16_t(a.columns()));
          // `element` advances with the inner loop, so the result is filled row by row: a 2 by 3
          // block puts its second row at elements 3 to 5.
          for (uint32_t r = a.row1; r <= a.row2; ++r)
            for (uint32_t c = a.column1; c <= a.column2; ++c, ++element) {
              calculateNow(r, c);
              if (double number; sheet->number(r, uint16_t(c), number))
                setNumber(*element, number);
              else
                setHostValue(*element, sheet->value(r, uint16_t(c)));
            }
          return xlretSuccess;
        }
        // A single cell comes here, and so does a block when no array is allowed; the block then
        // gives its top-left cell.
        calculateNow(a.row1, a.column1);
        v = sheet->value(a.row1, uint16_t(a.column1));
      }
      if (v.isArray() && !(mask & xltypeMulti)) v = v.at(0, 0);
      return coerceScalar(v, mask, out) ? xlretSuccess : xlretInvXloper;
    }

    case xlSet: {
      auto target = args.reference(0);
      if (!target) return xlretInvXloper;
      host::Sheet* sheet = host.sheetById(target->sheet);
      if (!sheet) return xlretInvXloper;
      host::Value v = args.value(1);
      // A source reference supplies one value, its first cell, which then fills the whole target.
      if (v.isReference()) v = args.scalar(1);
      // Only automatic mode is switched and put back; any other mode is left as it is.
      bool automatic = host.calculationMode() == host::CalculationMode::Automatic;
      // One recalculation for the whole range, not one per cell.
      if (automatic) host.setCalculationMode(host::CalculationMode::Manual);
      try {
        for (uint32_t r = target->row1; r <= target->row2; ++r)
          for (uint32_t c = target->column1; c <= target->column2; ++c) {
            host::Value cell = v;
            if (v.isMissing())
              cell = host::Value();
            else if (v.isArray()) {
              // Array elements land by offset from the target's corner and are not repeated: a 2
              // by 2 array set into A1:C2 leaves C1 and C2 with the not-available error.
              uint32_t i = r - target->row1, j = c - target->column1;
              cell = (i < v.rows() && j < v.columns()) ? v.at(i, j) : host::Value(host::ErrorCode::NA);
            }
            sheet->setValue(r, uint16_t(c), cell);
          }
      } catch (...) {
        // The mode must be restored before rethrowing, or a failed write would leave the host in
        // manual calculation.
        if (automatic) host.setCalculationMode(host::CalculationMode::Automatic);
        throw;
      }
      if (automatic) host.setCalculationMode(host::CalculationMode::Automatic);
      setBool(out, true);
      return xlretSuccess;
    }

    case xlSheetId: {
      host::Sheet* sheet = nullptr;
      if (!args.given(0)) {
        // The returned cell is dropped: activeCell() is called for its effect on the state before
        // sheet() looks up activeSheet, so keep this order. The unqualified-name branch below does
        // the same.
        activeCell();
        sheet = this->sheet();
      } else {
        std::string name = args.text(0);
        if (!name.empty() && name.front() == '[') {
          // For "[Book1]Sheet2" the bracket closes at 6, giving workbook "Book1" and sheet
          // "Sheet2". Without a closing bracket no sheet is found and the call fails.
          size_t close = name.find(']');
          host::Workbook* book = close == std::string::npos ? nullptr : host.workbook(name.substr(1, close - 1));
          sheet = book ? book->sheet(name.substr(close + 1)) : nullptr;
        } else if (host::Sheet* active = (activeCell(), this->sheet())) {
          sheet = active->workbook().sheet(name);
        }
      }
      if (!sheet) return xlretInvXloper;
      // The answer carries a sheet id and no cells, so code that receives it must expect a null
      // area list.
      out.val.mref.lpmref = nullptr;
      out.val.mref.idSheet = sheet->id();
      out.xltype = xltypeRef;
      return xlretSuccess;
    }

    case xlSheetNm: {
      if (args.size() < 1) return xlretInvCount;
      uint32_t id = 0;
      // Only the sheet id is read, never the area list, so the result of xlSheetId can be passed
      // straight in.
      if (args.type(0) == xltypeRef)
        id = args[0].val.mref.idSheet;
      else if (args.type(0) == xltypeSRef)
        id = currentSheet();
      else
        return xlretInvXloper;
      const host::Sheet* sheet = host.sheetById(id);
      if (!sheet) return xlretInvXloper;
      setHostText(out, qualifiedSheetName(*sheet));
      return xlretSuccess;
    }

    case xlAbort: {
      // The state is polled before a FALSE argument clears it, so the call that cancels a break
      // still reports it. Without an argument the break stays pending.
      bool pending = pollBreak();
      if (args.given(0) && !args.boolean(0, true)) breakPending = false;
      setBool(out, pending);
      return xlretSuccess;
    }

    // Only the low 16 bits fit an xltypeInt, and the upper half of that range turns negative:
    // 40000 is returned as -25536. Callers must compare low words, here and for the window handle.
    case xlGetInst: setInt(out, int16_t(win::processId() & 0xFFFF)); return xlretSuccess;
    case xlGetHwnd: setInt(out, int16_t(mainWindow & 0xFFFF)); return xlretSuccess;

    case xlGetName: {
      LoadedAddin* addin = openingAddin;
      // A running procedure takes precedence over an add-in being opened or closed. If its
      // registration belongs to no add-in, the pointer becomes null and the call fails.
      if (caller.registration) addin = caller.registration->addin;
      if (!addin) return xlretFailed;
      setHostText(out, addin->path.string());
      return xlretSuccess;
    }

    default: return xlretInvXlfn;
  }
}

}  // namespace vexa::xll
