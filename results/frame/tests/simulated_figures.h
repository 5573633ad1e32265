// The figures of `vexa simulate` of a book, to compare with what the windows show of a run of the same book.
#pragma once

#include <gtest/gtest.h>

#include <QProcess>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace vxkrslts::testing {

// `vexa simulate BOOK --format tsv` with `options`: each output's name and its figures by column name.
inline std::map<std::string, std::map<std::string, double>> SimulateTsv(const std::filesystem::path& program,
                                                                        const std::filesystem::path& book,
                                                                        const QStringList& options = {}) {
  QProcess simulate;
  simulate.start(QString::fromStdString(program.string()),
                 QStringList{"simulate", QString::fromStdString(book.string()), "--format", "tsv"} + options);
  EXPECT_TRUE(simulate.waitForFinished(60000));
  std::istringstream lines(simulate.readAllStandardOutput().toStdString());
  std::map<std::string, std::map<std::string, double>> figures;
  std::vector<std::string> heading;
  for (std::string line; std::getline(lines, line);) {
    std::vector<std::string> fields;
    std::istringstream cells(line);
    for (std::string field; std::getline(cells, field, '\t');) fields.push_back(field);
    if (heading.empty()) {
      heading = fields;
      continue;
    }
    for (std::size_t k = 1; k < fields.size() && k < heading.size(); ++k) {
      char* end = nullptr;
      const double figure = std::strtod(fields[k].c_str(), &end);
      if (!fields[k].empty() && *end == '\0') figures[fields[0]][heading[k]] = figure;  // the cell column is text
    }
  }
  return figures;
}

// A cell's number equals a figure narrowed to the 7 digits of the grids' texts.
inline ::testing::AssertionResult SameFigure(const std::string& cell, double figure) {
  try {
    const double shown = std::stod(cell);
    if (std::abs(shown - figure) <= 1e-6 * std::max(1.0, std::abs(figure))) return ::testing::AssertionSuccess();
  } catch (const std::exception&) {
  }
  return ::testing::AssertionFailure() << "\"" << cell << "\" is not " << figure;
}

}  // namespace vxkrslts::testing
