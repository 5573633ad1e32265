// The pieces that the model program's window files share: the form's place and size (four singles in
// twips: left, top, width, height) and the record of a distribution window's curve.
#pragma once

#include <filesystem>

#include "error_codes.h"

class QWidget;

namespace vxkmodel {

struct CurveDefinition;
class Project;
class RecordReader;
class RecordWriter;

void WriteSingle(RecordWriter& file, float value);
float ReadSingle(RecordReader& file);
void WriteWindowPosition(RecordWriter& file, const QWidget& form);
// A size below 1 pixel leaves the form's size as it was.
void ReadWindowPosition(RecordReader& file, QWidget& form);

// Source type, the distribution's record (after the decimal separator it was written in), the referenced
// tab's id (0 none), the preferred statistic, the chosen fit's name and the input-data choice.
ErrorCode WriteCurveDefinition(RecordWriter& file, const CurveDefinition& curve);
// The referenced tab is found again by its id in the project.
ErrorCode ReadCurveDefinition(RecordReader& file, CurveDefinition& curve, Project& project);

// A tab's folder of window files as this program writes it: only "Window" + n + a window kind's extension, n
// from 1 without gaps, an inputs and outputs table's file of its 16 bytes; -4205 otherwise. A missing folder
// holds no windows.
ErrorCode CheckWindowFiles(const std::filesystem::path& folder);

}  // namespace vxkmodel
