// Conversion between the host's open workbooks and workbook files as plain data (vexa::files).
#pragma once

#include <filesystem>
#include <string>

#include "vexa/files/workbook_file.h"
#include "vexa/host/export.h"
#include "vexa/host/host.h"

namespace vexa::host {

// Opens file data as a new workbook: constants set, formulas compiled with the file's cached results kept
// until the next recalculation. Formulas the host cannot read keep their text and evaluate to #NAME? (typed
// cells, files::WorkbookFile::typed, hold that text instead).
// Throws std::invalid_argument when a workbook of that name is open or a sheet name is invalid. The
// formulas' texts are taken from `file` (moved in, they are not copied). Throws files::ReadInterrupted, with no
// workbook opened, once `stop` says so.
VEXA_HOST_API Workbook& loadWorkbook(Host& host, files::WorkbookFile file, const std::string& name,
                                     const std::filesystem::path& path = {}, const files::ReadStop& stop = {});

// A workbook as file data: constants, formulas with their current results, array ranges, names, hidden flags,
// cell styles, row heights and column widths.
VEXA_HOST_API files::WorkbookFile toWorkbookFile(const Workbook& workbook);

}  // namespace vexa::host
