// The program vexa run as a user runs it (VEXA_PROGRAM, the build's), and what its commands print.
#pragma once

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <vexa/win/testing.h>

namespace vexa::e2e {

inline win::testing::ProgramRun Vexa(std::vector<std::string> args) {
  args.insert(args.begin(), std::string(VEXA_PROGRAM));
  return win::testing::runProgram(std::move(args));
}

// Fields of the tsv line of vexa simulate's first output in its first simulation, by column name.
inline std::map<std::string, double> Statistics(const std::string& tsv) {
  std::istringstream in(tsv);
  std::string header, line;
  std::getline(in, header);
  std::getline(in, line);
  std::istringstream names(header), fields(line);
  std::map<std::string, double> row;
  for (std::string name, field; std::getline(names, name, '\t') && std::getline(fields, field, '\t');)
    if (name != "name" && name != "cell") row[name] = std::stod(field);
  return row;
}

// "Sheet!A1<TAB>value" lines of vexa calc, by cell.
inline std::map<std::string, std::string> Cells(const std::string& out) {
  std::map<std::string, std::string> cells;
  std::istringstream in(out);
  for (std::string line; std::getline(in, line);)
    if (const auto tab = line.find('\t'); tab != std::string::npos) cells[line.substr(0, tab)] = line.substr(tab + 1);
  return cells;
}

}  // namespace vexa::e2e
