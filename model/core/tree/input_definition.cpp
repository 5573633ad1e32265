/*
 * Takes one distribution function of a cell formula apart into editable fields and builds its text
 * again from them. ParseVexaFormula finds the distribution, reads its plain arguments by position,
 * then picks out the property functions, and last records a snapshot of the state beside the
 * parsed text. GetAtVexaFunctionString returns that recorded text as long as the fields still
 * equal the snapshot, and otherwise composes the call from the fields and PropertyItems. Project
 * and evaluation context have to be set before the parse or the name lookup that needs them.
 */
#include "input_definition.h"

#include <array>
#include <charconv>

#include "catalogue.h"
#include "internationalization.h"
#include "project.h"
#include "vb_util.h"
#include "vxk_lib.h"

namespace vxkmodel {
namespace {

// The position in this table is the fit statistic itself: ResolveFitLink turns a label into its
// index and BestLabel turns the index back, so the order must stay as it is.
constexpr std::array<const char*, 5> kBestLabels = {"Best Chi-Sq", "Best K-S", "Best A-D", "Best RMSErr", "Name"};
// The correlation functions in the order a definition looks for them.
constexpr std::array<PropertyKind, 5> kCorrelationKinds = {PropertyKind::Corrmat, PropertyKind::DepC,
                                                           PropertyKind::IndepC, PropertyKind::Dep,
                                                           PropertyKind::Indep};

// An integer from 0 to 99999, else none.
bool ParseId(const std::string& text, int32_t& value) {
  // The whole trimmed text must be digits: "12" gives 12, "12a" stops before its end and fails,
  // and "-5" converts but fails the range test. The value means something only when the result is
  // true.
  const std::string trimmed = Trim(text);
  const auto [end, error] = std::from_chars(trimmed.data(), trimmed.data() + trimmed.size(), value);
  return error == std::errc() && end == trimmed.data() + trimmed.size() && value >= 0 && value <= 99999;
}

// An index past the last argument gives an empty text, so a call written with too few arguments
// still fills every field.
std::string ArgumentAt(const std::string& text, const std::vector<TokenPosition>& positions, std::size_t index) {
  return index < positions.size() ? Trim(VxkLib::TokenText(text, positions[index].start, positions[index].end))
                                  : std::string();
}

}  // namespace

// A statistic outside 0 to 4 gives an empty text.
std::string BestLabel(int32_t statistic) {
  return statistic >= 0 && statistic < 5 ? kBestLabels[static_cast<std::size_t>(statistic)] : "";
}

InputDefinition::InputDefinition() : Name(VxkLib::kNoValue), distId_(dist_id::Normal), args_(2) {}

ErrorCode InputDefinition::ParseVexaFormula(const std::string& funcStr, int StartPos, bool useCurrentUsersLocale,
                                            const FormulaParse* parse) {
  // Cleared first, so that a parse that fails halfway cannot leave an older text to be handed out
  // as the current one.
  parsed_ = false;
  FormulaParse own;
  if (!parse) {
    if (const ErrorCode code = own.Parse(funcStr, useCurrentUsersLocale)) return code;
    parse = &own;
  }
  const std::string& text = parse->text();
  // Token positions count from 0 and StartPos from 1: in "=VexaNormal(0,1)" the function has
  // StartPos 2 and offset 1.
  const int32_t offset = StartPos - 1;
  SourceType = kSourceDistribution;
  distId_ = DistIDFromName(std::string(text.substr(static_cast<std::size_t>(std::max(offset, 0)))), true);
  if (distId_ == 0) return errors::InvalidDistribution;
  DistParamInfo info;
  if (!GetParamInfo(distId_, info)) return errors::InvalidDistributionType;
  // Resized to the parameter count of the distribution found, which also drops the texts of an
  // earlier parse.
  args_.assign(static_cast<std::size_t>(info.NumParams), std::string());
  xTable_.clear(), pTable_.clear(), simTable_.clear(), shift_.clear(), truncateLow_.clear(), truncateHigh_.clear();
  truncated_ = false;

  // Property functions are left out here, so they do not disturb the positions. The running index
  // goes through the parameters, then the tables: with two parameters and both tables, 0 and 1 are
  // parameters, 2 is the X table and 3 the P table.
  const auto plain = parse->Arguments(offset, tokens::AnyButProperty);
  if (!plain) return errors::FormulaNotParsed;
  std::size_t next = 0;
  for (std::string& arg : args_) arg = ArgumentAt(text, *plain, next++);
  if (distId_ == dist_id::SimTable) simTable_ = ArgumentAt(text, *plain, next++);
  if (info.HasXTable) xTable_ = ArgumentAt(text, *plain, next++);
  if (info.HasPTable) pTable_ = ArgumentAt(text, *plain, next++);

  // A property's argumentIndex counts among all arguments, so wholeArgument needs this second
  // list; the plain list would give it the wrong text.
  const auto all = parse->Arguments(offset, tokens::Any);
  if (!all) return errors::FormulaNotParsed;
  const auto wholeArgument = [&](const PropertyCall& call) {
    return ArgumentAt(text, *all, static_cast<std::size_t>(call.argumentIndex));
  };
  if (const PropertyCall shift = parse->Property(offset, PropertyKind::Shift); !shift.arguments.empty())
    shift_ = ArgumentAt(text, shift.arguments, 0);
  if (const PropertyCall truncate = parse->Property(offset, PropertyKind::Truncate);
      truncate.argumentIndex > 0 && !truncate.arguments.empty()) {
    // Kept as a flag of its own because either limit may be empty, and the two texts alone could
    // not tell that from no truncation.
    truncated_ = true;
    truncateLow_ = ArgumentAt(text, truncate.arguments, 0);
    truncateHigh_ = ArgumentAt(text, truncate.arguments, 1);
  }
  const PropertyCall name = parse->Property(offset, PropertyKind::Name);
  // The marker for no VexaName differs from an empty name, which is written back as a VexaName
  // call.
  Name = name.arguments.empty() ? VxkLib::kNoValue : VxkLib::ArgumentText(text, name.arguments, 1);
  Collect = parse->Property(offset, PropertyKind::Collect).present();
  Locked = parse->Property(offset, PropertyKind::Lock).present();
  CorrelationString.clear();
  // The first kind present in the table's order wins. Its whole argument is kept, not just the
  // call, so anything written around the call survives a rebuild.
  for (PropertyKind kind : kCorrelationKinds) {
    const PropertyCall correlation = parse->Property(offset, kind);
    if (!correlation.present()) continue;
    CorrelationString = wholeArgument(correlation);
    break;
  }
  const PropertyCall stress = parse->Property(offset, PropertyKind::Stress);
  StressString = stress.present() ? wholeArgument(stress) : std::string();
  if (const PropertyCall fit = parse->Property(offset, PropertyKind::Fit); fit.argumentIndex > 0) {
    SourceType = kSourceFitLink;
    ResolveFitLink(ArgumentAt(text, fit.arguments, 0), ArgumentAt(text, fit.arguments, 1),
                   ArgumentAt(text, fit.arguments, 2));
  }

  // The snapshot comes after every field is filled, or the comparison in GetAtVexaFunctionString
  // would never match. If no distribution token starts at the offset, parsed_ stays false and the
  // text is composed anew.
  for (const TokenPosition& function : parse->Tokens(tokens::Distribution)) {
    if (function.start != offset) continue;
    parsedText_ = VxkLib::TokenText(text, function.start, function.end);
    parsedLocal_ = useCurrentUsersLocale;
    parsedState_ = State();
    parsed_ = true;
  }
  return 0;
}

void InputDefinition::ResolveFitLink(const std::string& projectId, const std::string& tabId, const std::string& fit) {
  ReferencedTab = nullptr;
  PreferredFitStat = 0;
  FitResultName.clear();
  if (!project_) return;
  // The tab is looked up only when the link names this very project; otherwise ReferencedTab stays
  // null, and a composed link shows "#REF!" for the tab.
  int32_t project = 0, tab = 0;
  if (ParseId(projectId, project) && project == project_->UniqueID() && ParseId(tabId, tab))
    ReferencedTab = const_cast<Project*>(project_)->Tabs().LocateByGuid(tab);
  const std::string label = Unquote(Trim(fit));
  // "Best A-D" gives statistic 2 and no result name. A label not in the table, such as "Gamma",
  // falls through to statistic 4 with "Gamma" as the result name.
  for (std::size_t statistic = 0; statistic < kBestLabels.size(); ++statistic)
    if (label == kBestLabels[statistic]) {
      PreferredFitStat = static_cast<int32_t>(statistic);
      return;
    }
  PreferredFitStat = 4;
  FitResultName = label;
}

int32_t InputDefinition::ActualFitStat() const {
  if (SourceType != kSourceFitLink || !ReferencedTab) return 0;
  return PreferredFitStat;
}

std::string InputDefinition::ResolvedName() const {
  if (Name.empty() || Name.front() != '=') return Name;
  if (Name == "=") return {};
  return ResolveArg(context_, Name).value_or("?");
}

// The values are matched to the members of Written by position, so both lists must change
// together. A new field that affects the text belongs here too, or editing it would still return
// the old parsed text.
InputDefinition::Written InputDefinition::State() const {
  return {distId_,   args_,       xTable_,           pTable_, simTable_, shift_,         truncateLow_,
          truncateHigh_, truncated_, SourceType,    Name,    Collect,   Locked,         CorrelationString,
          StressString,  ReferencedTab, PreferredFitStat, FitResultName};
}

ErrorCode InputDefinition::GetAtVexaFunctionString(std::string& funcStr, bool inCurrentUsersLocale) const {
  // Other source types have no function text: the call succeeds and funcStr keeps what the caller
  // had in it.
  if (SourceType != kSourceDistribution && SourceType != kSourceFitLink) return 0;
  if (parsed_ && inCurrentUsersLocale == parsedLocal_ && State() == parsedState_) {
    funcStr = parsedText_;
    return 0;
  }
  const std::string list = inCurrentUsersLocale ? Separators().ListSeparator : ",";
  const std::string separator = list + " ";
  DistParamInfo info;
  if (!GetParamInfo(distId_, info)) return errors::InvalidDistributionType;
  std::string text = "Vexa" + DistNameFromID(distId_) + "(";
  int written = 0;
  // Separators depend on the number of arguments, not on their text, so an empty argument keeps
  // its place: "1" and an empty one give "1, ".
  const auto add = [&](const std::string& argument, bool counts) {
    if (written > 0) text += separator;
    text += argument;
    if (counts) ++written;
  };
  for (const std::string& arg : args_) add(arg, true);
  if (distId_ == dist_id::SimTable) add(simTable_, true);
  if (info.HasXTable) add(xTable_, true);
  if (info.HasPTable) add(pTable_, true);
  if (!shift_.empty()) add("VexaShift(" + shift_ + ")", true);
  if (truncated_) add("VexaTruncate(" + truncateLow_ + list + truncateHigh_ + ")", true);
  const std::string properties = PropertyArguments(inCurrentUsersLocale);
  // PropertyArguments starts with a separator, which is cut off when no argument stands before it.
  text += written > 0 || properties.empty() ? properties : properties.substr(separator.size());
  funcStr = text + ")";
  return 0;
}

std::string InputDefinition::PropertyArguments(bool inCurrentUsersLocale) const {
  const std::string separator = (inCurrentUsersLocale ? Separators().ListSeparator : ",") + " ";
  std::string text;
  for (const PropertyArgument& item : PropertyItems(inCurrentUsersLocale)) text += separator + item.text;
  return text;
}

std::vector<InputDefinition::PropertyArgument> InputDefinition::PropertyItems(bool inCurrentUsersLocale) const {
  const std::string separator = (inCurrentUsersLocale ? Separators().ListSeparator : ",") + " ";
  std::vector<PropertyArgument> items;
  // A name starting with "=" is an expression and goes in unquoted without that sign: "=A1"
  // becomes VexaName(A1), while Price becomes a quoted text.
  if (Name != VxkLib::kNoValue)
    items.push_back({PropertyKind::Name,
                     "VexaName(" + (!Name.empty() && Name.front() == '=' ? Name.substr(1) : Quote(Name)) + ")"});
  if (Locked) items.push_back({PropertyKind::Lock, "VexaLock()"});
  if (Collect) items.push_back({PropertyKind::Collect, "VexaCollect()"});
  if (!CorrelationString.empty()) items.push_back({PropertyKind::Corrmat, CorrelationString});
  if (!StressString.empty()) items.push_back({PropertyKind::Stress, StressString});
  if (SourceType == kSourceFitLink) {
    const std::string project = project_ ? std::to_string(project_->UniqueID()) : "#REF!";
    const std::string tab = ReferencedTab ? std::to_string(ReferencedTab->UniqueID()) : "#REF!";
    const std::string fit = !FitResultName.empty() ? FitResultName : BestLabel(ActualFitStat());
    items.push_back({PropertyKind::Fit, "VexaFit(" + project + separator + tab + separator + Quote(fit) + ")"});
  }
  return items;
}

}  // namespace vxkmodel
