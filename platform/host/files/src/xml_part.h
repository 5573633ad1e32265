// XML parts through pugixml, with element and attribute names matched by namespace, not by prefix,
// since writers choose their own prefixes.
#pragma once

#include <cstddef>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <pugixml.hpp>

namespace vexa::files {

// The namespaces we read. Strict and transitional OOXML share an entry.
enum class Ns {
  None, Sheet, Relationships, PackageRels, ContentTypes, Office, Table, Text, Style, CalcExt,
  Chart, SheetDrawing, Drawing, Other
};

// The namespace a declaration's URI names; Other for any we do not read.
Ns namespaceOf(std::string_view uri);

// Where a part whose root holds many small children can be cut between them, so that each batch of about
// `childrenPerBatch` children is parsed apart and only its tree is held at once (a tree takes some sixty bytes a
// node, many times what "<si/>" takes in the text). The text from the start to the root's start tag's end, then
// each batch's end; the last batch runs to the text's end. Nullopt when the text below the root holds what
// cannot be cut around (comments, CDATA, processing instructions) or is not plain enough to tell: the part is
// then parsed whole, which also gives the message of any fault. Throws BadFile past kMaxXmlElements.
std::optional<std::vector<size_t>> childBatches(std::string_view content, const std::string& partName,
                                                size_t childrenPerBatch);

class XmlPart {
 public:
  // Parses `content`; throws BadFile naming `partName` when it is not well-formed XML, std::bad_alloc when the
  // tree cannot be had.
  XmlPart(std::string content, const std::string& partName);

  pugi::xml_node root() const { return root_; }

  bool is(pugi::xml_node node, Ns ns, std::string_view local) const;
  pugi::xml_node child(pugi::xml_node node, Ns ns, std::string_view local) const;
  pugi::xml_attribute attribute(pugi::xml_node node, Ns ns, std::string_view local) const;
  std::string_view value(pugi::xml_node node, Ns ns, std::string_view local) const {
    return attribute(node, ns, local).value();
  }

 private:
  Ns resolve(pugi::xml_node scope, std::string_view prefix, bool element) const;

  std::string content_;
  pugi::xml_document doc_;
  pugi::xml_node root_;
  std::map<std::string, Ns, std::less<>> rootPrefixes_;  // declared on the root element
  bool declarationsBelowRoot_ = true;                      // some element below the root may declare a prefix
  Ns defaultNamespace_ = Ns::None;                         // of an unprefixed element name, by the root's declaration
};

}  // namespace vexa::files
