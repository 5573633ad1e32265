/*
 * Turns a distribution and its properties into a list of arguments with roles, and puts changes to
 * that list back into a function as the user typed it. WrittenFunction::Read() cuts the typed
 * function into a head, argument pieces with the gaps before them, and a tail. ArgumentsOf() is
 * taken once for the state that belongs to that text and again after an edit; Edited() compares
 * the two lists and touches just the roles that differ, so the user's spacing and unchanged
 * arguments survive. LoadDefinition() goes the other way, filling a Distribution from a parsed
 * definition.
 */
#include "define_distribution_text.h"

#include <algorithm>
#include <array>
#include <utility>

#include "catalogue.h"
#include "distribution.h"
#include "input_definition.h"
#include "internationalization.h"
#include "number_text.h"
#include "vxk_lib.h"

namespace vxkmodel {
namespace {

// Removes one leading sign, so that a cell reference kept as "=A1" can stand inside a function as
// "A1".
std::string StripLeadingEquals(const std::string& text) {
  return !text.empty() && text[0] == '=' ? text.substr(1) : text;
}

// Relies on ArgumentRole numbering the parameters from 1, in step with the parameter indexes.
ArgumentRole Param(int index) { return static_cast<ArgumentRole>(index); }

// The properties and correlations found inside a function, as the definition reads them: the first
// correlation function in the definition's order.
constexpr std::array<std::pair<PropertyKind, ArgumentRole>, 12> kPropertyRoles = {{
    {PropertyKind::Name, ArgumentRole::Name},
    {PropertyKind::Collect, ArgumentRole::Collect},
    {PropertyKind::Shift, ArgumentRole::Shift},
    {PropertyKind::Truncate, ArgumentRole::Truncate},
    {PropertyKind::Lock, ArgumentRole::Lock},
    {PropertyKind::Fit, ArgumentRole::Fit},
    {PropertyKind::Stress, ArgumentRole::Stress},
    {PropertyKind::Corrmat, ArgumentRole::Correlation},
    {PropertyKind::DepC, ArgumentRole::Correlation},
    {PropertyKind::IndepC, ArgumentRole::Correlation},
    {PropertyKind::Dep, ArgumentRole::Correlation},
    {PropertyKind::Indep, ArgumentRole::Correlation},
}};

// Kinds without an entry become Unknown, a role that Edited() never compares or writes.
ArgumentRole RoleOf(PropertyKind kind) {
  for (const auto& [k, role] : kPropertyRoles)
    if (k == kind) return role;
  return ArgumentRole::Unknown;
}

// The first argument with the role, or null when there is none. The pointer refers into the list
// and is good until the list changes.
const FunctionArgument* Find(const FunctionArguments& arguments, ArgumentRole role) {
  const auto found = std::find_if(arguments.begin(), arguments.end(),
                                  [role](const FunctionArgument& argument) { return argument.role == role; });
  return found == arguments.end() ? nullptr : &*found;
}

}  // namespace

// Lists the arguments in the order positional parameters, tables, shift, truncation, other
// properties. An empty parameter is skipped, yet the later ones keep their roles, since a role
// comes from the index and not from the place in the list. An id without parameter information
// gives an empty list.
FunctionArguments ArgumentsOf(const Distribution& dist, const InputDefinition& properties, bool inCurrentUsersLocale) {
  FunctionArguments arguments;
  const DistributionId id = dist.distID();
  DistParamInfo info;
  if (!GetParamInfo(id, info)) return arguments;
  const std::string separator = inCurrentUsersLocale ? Separators().ListSeparator + " " : ", ";
  for (int i = 1; i <= info.NumParams; ++i)
    if (const std::string text = dist.GetArgText(i); !text.empty())
      arguments.push_back({Param(i), StripLeadingEquals(text)});
  if (id == dist_id::SimTable && !dist.SimTableString.empty())
    arguments.push_back({ArgumentRole::SimTable, dist.SimTableString});
  if (info.HasXTable)
    arguments.push_back({ArgumentRole::XTable, dist.TableFunctionText(kXTable, inCurrentUsersLocale)});
  if (info.HasPTable)
    arguments.push_back({ArgumentRole::PTable, dist.TableFunctionText(kPTable, inCurrentUsersLocale)});
  // The numeric value decides whether there is a shift at all, and the text, which may be a
  // reference, is what gets written.
  if (dist.Args(kShiftIndex) != 0)
    arguments.push_back({ArgumentRole::Shift, "VexaShift(" + StripLeadingEquals(dist.GetArgText(kShiftIndex)) + ")"});
  const double low = dist.Args(kTruncMinIndex), high = dist.Args(kTruncMaxIndex);
  // An infinite limit means that side is open and is left blank, but the separator stays to show
  // which side is meant: a minimum of 2 alone gives "VexaTruncate(2, )", a maximum of 10 alone
  // "VexaTruncate(, 10)".
  if (low != kMinusInfinity || high != kPlusInfinity)
    arguments.push_back(
        {ArgumentRole::Truncate,
         "VexaTruncate(" +
             (low == kMinusInfinity ? std::string() : StripLeadingEquals(dist.GetArgText(kTruncMinIndex))) + separator +
             (high == kPlusInfinity ? std::string() : StripLeadingEquals(dist.GetArgText(kTruncMaxIndex))) + ")"});
  for (const InputDefinition::PropertyArgument& item : properties.PropertyItems(inCurrentUsersLocale))
    arguments.push_back({RoleOf(item.kind), item.text});
  return arguments;
}

void LoadDefinition(const InputDefinition& definition, Distribution& dist) {
  const auto id = static_cast<DistributionId>(definition.distID());
  // Resetting to the family's defaults comes first, so whatever the definition does not set below
  // keeps its default and nothing of the previous distribution remains.
  dist.Default(id);
  DistParamInfo info;
  if (!GetParamInfo(id, info)) return;
  const std::vector<std::string>& args = definition.ArgTexts();
  // At most five texts are taken, moving from 0-based to 1-based: args[0] becomes parameter 1.
  // Indexes past the parameters belong to shift and truncation.
  for (std::size_t i = 0; i < args.size() && i < 5; ++i) dist.SetArgText(static_cast<int>(i) + 1, args[i]);
  dist.SimTableString = definition.SimTableText();
  // Without a shift of its own the family's default (none) stays: an empty text would read as a missing value.
  if (!definition.ShiftText().empty()) dist.SetArgText(kShiftIndex, definition.ShiftText());
  // In TruncationText() false asks for the minimum and true for the maximum; in TableText() false
  // is the X table and true the P table.
  if (definition.Truncated()) {
    dist.SetArgText(kTruncMinIndex, definition.TruncationText(false));
    dist.SetArgText(kTruncMaxIndex, definition.TruncationText(true));
  }
  if (info.HasXTable && !definition.TableText(false).empty())
    (void)dist.SetTableFromArrayText(kXTable, definition.TableText(false));
  if (info.HasPTable && !definition.TableText(true).empty())
    (void)dist.SetTableFromArrayText(kPTable, definition.TableText(true));
}

// Takes the function that begins at the 1-based startPos in the formula. The object is reset first
// and valid_ is set as the last step, so a false return never leaves the previous function's
// pieces behind.
bool WrittenFunction::Read(const std::string& formula, int startPos) {
  *this = WrittenFunction();
  FormulaParse parse;
  if (parse.Parse(formula, true) != 0) return false;
  const std::string& text = parse.text();
  const int32_t offset = startPos - 1;
  int32_t end = -1;
  // The function must begin exactly at the offset; otherwise end stays -1 and the read fails. The
  // end is exclusive.
  for (const TokenPosition& function : parse.Tokens(tokens::Distribution))
    if (function.start == offset) end = function.end;
  const auto all = parse.Arguments(offset, tokens::Any);
  const auto plain = parse.Arguments(offset, tokens::AnyButProperty);
  if (end < 0 || !all || !plain) return false;
  distId_ = DistIDFromName(VxkLib::TokenText(text, offset, end), true);
  DistParamInfo info;
  if (!GetParamInfo(static_cast<DistributionId>(distId_), info)) return false;

  // The positional arguments' roles by their place among the arguments that are no property.
  std::vector<ArgumentRole> positional;
  // Must list the roles in the same order as ArgumentsOf() does for parameters and tables.
  for (int i = 1; i <= info.NumParams; ++i) positional.push_back(Param(i));
  if (distId_ == dist_id::SimTable) positional.push_back(ArgumentRole::SimTable);
  if (info.HasXTable) positional.push_back(ArgumentRole::XTable);
  if (info.HasPTable) positional.push_back(ArgumentRole::PTable);
  std::vector<ArgumentRole> roles(all->size(), ArgumentRole::Unknown);
  // The plain arguments are a subset of all arguments in the same order, matched by their bounds.
  // In f(10, VexaShift(3), 2) the first and third match and become parameters 1 and 2, while the
  // shift is passed over and gets its role below. Surplus plain arguments stay Unknown.
  for (std::size_t k = 0, j = 0; k < all->size(); ++k)
    if (j < plain->size() && (*plain)[j].start == (*all)[k].start && (*plain)[j].end == (*all)[k].end) {
      if (j < positional.size()) roles[k] = positional[j];
      ++j;
    }
  bool correlation = false;
  for (const auto& [kind, role] : kPropertyRoles) {
    // One correlation function gets the role; a further one stays Unknown and is carried along
    // unchanged.
    if (role == ArgumentRole::Correlation && correlation) continue;
    const PropertyCall call = parse.Property(offset, kind);
    // A negative index turns into a huge unsigned number, so the one comparison rejects both ends.
    if (!call.present() || static_cast<std::size_t>(call.argumentIndex) >= roles.size()) continue;
    roles[static_cast<std::size_t>(call.argumentIndex)] = role;
    correlation = correlation || role == ArgumentRole::Correlation;
  }

  // Each argument without the blanks around it; the blanks stay with the text between arguments.
  const auto isBlank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  // End of the last piece cut, or -1 before the first one.
  int32_t previous = -1;
  for (std::size_t k = 0; k < all->size(); ++k) {
    int32_t s = std::max((*all)[k].start, offset), e = std::min((*all)[k].end, end);
    while (s < e && isBlank(text[static_cast<std::size_t>(s)])) ++s;
    while (e > s && isBlank(text[static_cast<std::size_t>(e - 1)])) --e;
    if (previous < 0) head_ = VxkLib::TokenText(text, offset, s);
    // Head, gaps, texts and tail join up to the exact original. "f( 1 , 2 )" gives the head "f( ",
    // the pieces "1" and "2" with the gap " , " before the second, and the tail " )".
    pieces_.push_back(
        {roles[k], previous < 0 ? std::string() : VxkLib::TokenText(text, previous, s), VxkLib::TokenText(text, s, e)});
    previous = e;
  }
  // Without arguments the head ends right after the parenthesis, so "f()" splits into "f(" and ")"
  // and a first argument can be inserted between them.
  if (previous < 0) {
    const auto open = text.find('(', static_cast<std::size_t>(offset));
    if (open == std::string::npos || static_cast<int32_t>(open) >= end) return false;
    previous = static_cast<int32_t>(open) + 1;
    head_ = VxkLib::TokenText(text, offset, previous);
  }
  tail_ = VxkLib::TokenText(text, previous, end);
  valid_ = true;
  return true;
}

// Works on a copy, so the same written function can be edited again from the same starting list.
// With "f( 10 ,2)" and parameter 2 going from 2 to 3, the result is "f( 10 ,3)".
std::string WrittenFunction::Edited(const FunctionArguments& before, const FunctionArguments& now,
                                    const std::string& separator) const {
  std::vector<Piece> pieces = pieces_;
  const auto known = [&pieces](ArgumentRole role) {
    return std::find_if(pieces.begin(), pieces.end(), [role](const Piece& piece) { return piece.role == role; });
  };
  for (int r = static_cast<int>(ArgumentRole::Param1); r < static_cast<int>(ArgumentRole::Unknown); ++r) {
    const auto role = static_cast<ArgumentRole>(r);
    const FunctionArgument* was = Find(before, role);
    const FunctionArgument* is = Find(now, role);
    // Compares the two lists and not the typed text, so an argument the user wrote differently
    // from the system is kept as long as its value did not change.
    if ((!was && !is) || (was && is && was->text == is->text)) continue;
    auto at = known(role);
    if (!is) {
      if (at == pieces.end()) continue;
      const bool first = at == pieces.begin();
      at = pieces.erase(at);
      // The head already ends at the first argument, so the piece that moves up loses its gap:
      // "f(a, b)" without a becomes "f(b)" and not "f(, b)".
      if (first && at != pieces.end()) at->gap.clear();
    } else if (at != pieces.end()) {
      at->text = is->text;
    } else {
      // Before the first argument that the system writes after this one.
      auto place = std::find_if(pieces.begin(), pieces.end(), [role](const Piece& piece) {
        return piece.role != ArgumentRole::Unknown && piece.role > role;
      });
      // A new first piece has no gap and the former first one gets the separator, which must
      // happen before insert() invalidates the iterator. Elsewhere the new piece brings the
      // separator: b put into "f(a, c)" gives "f(a, b, c)". With no pieces at all, no separator is
      // written.
      const bool first = place == pieces.begin();
      if (first && place != pieces.end()) place->gap = separator;
      pieces.insert(place, Piece{role, first ? std::string() : separator, is->text});
    }
  }
  std::string text = head_;
  for (const Piece& piece : pieces) text += piece.gap + piece.text;
  return text + tail_;
}

}  // namespace vxkmodel
