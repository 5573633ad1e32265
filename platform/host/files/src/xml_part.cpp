#include "xml_part.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "bad_file.h"

namespace vexa::files {

Ns namespaceOf(std::string_view uri) {
  struct Known {
    std::string_view uri;
    Ns ns;
  };
  static constexpr Known kKnown[] = {
      {"http://schemas.openxmlformats.org/spreadsheetml/2006/main", Ns::Sheet},
      {"http://purl.oclc.org/ooxml/spreadsheetml/main", Ns::Sheet},
      {"http://schemas.microsoft.com/office/excel/2006/main", Ns::Other},
      {"http://schemas.openxmlformats.org/officeDocument/2006/relationships", Ns::Relationships},
      {"http://purl.oclc.org/ooxml/officeDocument/relationships", Ns::Relationships},
      {"http://schemas.openxmlformats.org/package/2006/relationships", Ns::PackageRels},
      {"http://schemas.openxmlformats.org/package/2006/content-types", Ns::ContentTypes},
      {"urn:oasis:names:tc:opendocument:xmlns:office:1.0", Ns::Office},
      {"urn:oasis:names:tc:opendocument:xmlns:table:1.0", Ns::Table},
      {"urn:oasis:names:tc:opendocument:xmlns:text:1.0", Ns::Text},
      {"urn:oasis:names:tc:opendocument:xmlns:style:1.0", Ns::Style},
      {"urn:org:documentfoundation:names:experimental:calc:xmlns:calcext:1.0", Ns::CalcExt},
      {"http://schemas.openxmlformats.org/drawingml/2006/chart", Ns::Chart},
      {"http://purl.oclc.org/ooxml/drawingml/chart", Ns::Chart},
      {"http://schemas.openxmlformats.org/drawingml/2006/spreadsheetDrawing", Ns::SheetDrawing},
      {"http://purl.oclc.org/ooxml/drawingml/spreadsheetDrawing", Ns::SheetDrawing},
      {"http://schemas.openxmlformats.org/drawingml/2006/main", Ns::Drawing},
      {"http://purl.oclc.org/ooxml/drawingml/main", Ns::Drawing},
  };
  for (const auto& known : kKnown)
    if (known.uri == uri) return known.ns;
  return Ns::Other;
}

namespace {

// Whether a name as written is `local` itself, read without measuring it first.
bool namedExactly(const char* written, std::string_view local) {
  return std::strncmp(written, local.data(), local.size()) == 0 && written[local.size()] == '\0';
}

// Splits "prefix:local" into its parts; no colon means no prefix.
std::pair<std::string_view, std::string_view> splitName(std::string_view name) {
  auto colon = name.find(':');
  if (colon == std::string_view::npos) return {{}, name};
  return {name.substr(0, colon), name.substr(colon + 1)};
}

// The elements' start tags, counted from the text before it is parsed (the parsed tree takes tens of bytes
// per element, far more than the few bytes of "<c/>"): every '<' but those of end tags, declarations and
// processing instructions, so an overcount only when '<' stands inside comments or character data.
uint64_t startTags(std::string_view text) {
  uint64_t count = 0;
  for (size_t at = text.find('<'); at != std::string_view::npos; at = text.find('<', at + 1))
    if (at + 1 < text.size() && text[at + 1] != '/' && text[at + 1] != '!' && text[at + 1] != '?') ++count;
  return count;
}

// How deeply the elements nest, walked without recursion; stops at the first level past kMaxXmlDepth.
uint32_t nesting(pugi::xml_node root) {
  uint32_t depth = 1, deepest = 1;
  pugi::xml_node node = root;
  for (;;) {
    if (node.first_child()) {
      node = node.first_child();
      deepest = std::max(deepest, ++depth);
      if (deepest > kMaxXmlDepth) return deepest;
      continue;
    }
    while (node != root && !node.next_sibling()) {
      node = node.parent();
      --depth;
    }
    if (node == root) return deepest;
    node = node.next_sibling();
  }
}

// How often "xmlns" stands in the text: at least once for each namespace declaration in it.
size_t declarationTexts(std::string_view text) {
  size_t count = 0;
  for (size_t at = text.find("xmlns"); at != std::string_view::npos; at = text.find("xmlns", at + 5)) ++count;
  return count;
}

void checkElementCount(uint64_t count, const std::string& partName) {
  if (count > kMaxXmlElements)
    throw BadFile(partName + " has more XML elements than can be read (the limit is " +
                  std::to_string(kMaxXmlElements) + ")");
}

// Where the tag that starts at `at` ends ('>' outside quoted attribute values); npos when it does not.
size_t tagEnd(std::string_view text, size_t at) {
  char quote = 0;
  for (size_t i = at + 1; i < text.size(); ++i) {
    const char c = text[i];
    if (quote) {
      if (c == quote) quote = 0;
    } else if (c == '"' || c == '\'') {
      quote = c;
    } else if (c == '>') {
      return i;
    }
  }
  return std::string_view::npos;
}

}  // namespace

std::optional<std::vector<size_t>> childBatches(std::string_view content, const std::string& partName,
                                                size_t childrenPerBatch) {
  checkElementCount(startTags(content), partName);
  // Text in UTF-16 is read byte by byte here: it is parsed whole.
  if (content.starts_with("\xFF\xFE") || content.starts_with("\xFE\xFF") ||
      content.substr(0, 4).find('\0') != std::string_view::npos)
    return std::nullopt;
  // The root's start tag: the first after the XML declaration (a document type, whose declarations may hold
  // '>', makes the part parsed whole).
  size_t at = content.find('<');
  while (at != std::string_view::npos && at + 1 < content.size() && content[at + 1] == '?') {
    const size_t end = tagEnd(content, at);
    if (end == std::string_view::npos) return std::nullopt;
    at = content.find('<', end);
  }
  if (at != std::string_view::npos && at + 1 < content.size() && content[at + 1] == '!') return std::nullopt;
  if (at == std::string_view::npos) return std::nullopt;
  const size_t rootEnd = tagEnd(content, at);
  if (rootEnd == std::string_view::npos || content[rootEnd - 1] == '/') return std::nullopt;
  std::vector<size_t> cuts{rootEnd + 1};
  size_t depth = 1, children = 0;
  for (at = content.find('<', rootEnd); at != std::string_view::npos; at = content.find('<', at + 1)) {
    if (at + 1 >= content.size() || content[at + 1] == '!' || content[at + 1] == '?') return std::nullopt;
    const size_t end = tagEnd(content, at);
    if (end == std::string_view::npos) return std::nullopt;
    if (content[at + 1] == '/') {
      if (--depth == 0) break;  // the root's end: the last batch runs to the text's end
    } else if (content[end - 1] != '/') {
      ++depth;
    }
    if (depth == 1 && ++children % childrenPerBatch == 0) cuts.push_back(end + 1);
    at = end;
  }
  return cuts;
}

XmlPart::XmlPart(std::string content, const std::string& partName) : content_(std::move(content)) {
  checkElementCount(startTags(content_), partName);
  const size_t declarations = declarationTexts(content_);  // before the parse writes into the text
  auto result = doc_.load_buffer_inplace(content_.data(), content_.size(), pugi::parse_default | pugi::parse_ws_pcdata);
  // Memory that runs out is no fault of the file.
  if (result.status == pugi::status_out_of_memory) throw std::bad_alloc();
  if (!result)
    throw BadFile("bad XML in " + partName + " at byte " + std::to_string(result.offset) + " (" + result.description() +
                  ")");
  root_ = doc_.document_element();
  if (!root_) throw BadFile("bad XML in " + partName + " (no root element)");
  if (nesting(root_) > kMaxXmlDepth)
    throw BadFile(partName + " nests XML elements deeper than can be read (the limit is " +
                  std::to_string(kMaxXmlDepth) + " levels)");
  for (auto attr : root().attributes()) {
    std::string_view name = attr.name();
    if (name == "xmlns")
      rootPrefixes_[""] = namespaceOf(attr.value());
    else if (name.starts_with("xmlns:"))
      rootPrefixes_[std::string(name.substr(6))] = namespaceOf(attr.value());
  }
  // When the root's declarations are every "xmlns" of the text, no element below declares a prefix anew:
  // names resolve through the root's alone, without a look up every element's ancestors. (A text in
  // another encoding than UTF-8 counts none, and is looked through.)
  size_t rootDeclarations = 0;
  for (auto attr : root().attributes()) rootDeclarations += std::string_view(attr.name()).starts_with("xmlns") ? 1 : 0;
  declarationsBelowRoot_ = declarations == 0 || declarations != rootDeclarations;
  if (const auto found = rootPrefixes_.find(std::string_view()); found != rootPrefixes_.end())
    defaultNamespace_ = found->second;
}

Ns XmlPart::resolve(pugi::xml_node scope, std::string_view prefix, bool element) const {
  if (prefix.empty() && !element) return Ns::None;  // unprefixed attributes are in no namespace
  if (prefix == "xml") return Ns::Other;
  if (declarationsBelowRoot_) {
    const std::string declaration = prefix.empty() ? std::string("xmlns") : "xmlns:" + std::string(prefix);
    for (auto node = scope; node && node != root(); node = node.parent())
      if (auto attr = node.attribute(declaration.c_str())) return namespaceOf(attr.value());
  }
  auto found = rootPrefixes_.find(prefix);
  if (found != rootPrefixes_.end()) return found->second;
  return prefix.empty() ? Ns::None : Ns::Other;
}

bool XmlPart::is(pugi::xml_node node, Ns ns, std::string_view local) const {
  if (node.type() != pugi::node_element) return false;
  const char* written = node.name();
  // The name as it stands, without a prefix, in a part whose only declarations are the root's: the root's
  // default namespace, known since the parse (every cell of a sheet asks this of its children).
  if (!declarationsBelowRoot_ && namedExactly(written, local)) return defaultNamespace_ == ns;
  auto [prefix, name] = splitName(written);
  return name == local && resolve(node, prefix, true) == ns;
}

pugi::xml_node XmlPart::child(pugi::xml_node node, Ns ns, std::string_view local) const {
  for (auto c = node.first_child(); c; c = c.next_sibling())
    if (is(c, ns, local)) return c;
  return {};
}

pugi::xml_attribute XmlPart::attribute(pugi::xml_node node, Ns ns, std::string_view local) const {
  // No namespace: the name without a prefix (a prefixed attribute always resolves to some namespace).
  // (Walked by next_attribute: the attributes' range and its iterators cost a library call each per step, and
  // every cell of a sheet asks for two or three attributes.)
  if (ns == Ns::None) {
    for (auto attr = node.first_attribute(); attr; attr = attr.next_attribute())
      if (namedExactly(attr.name(), local)) return attr;
    return {};
  }
  for (auto attr : node.attributes()) {
    auto [prefix, name] = splitName(attr.name());
    if (name == local && resolve(node, prefix, false) == ns) return attr;
  }
  return {};
}

}  // namespace vexa::files
