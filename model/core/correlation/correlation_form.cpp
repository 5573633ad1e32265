/*
 * Lays out the correlation window and turns its raw events into the callbacks inputsDropped,
 * editKeyPressed and closeRequested. One event filter serves two widgets: on the grid it follows
 * drags, on the grid's inner cells it catches the edit keys. While a drag moves, PositionAtPoint
 * finds the position and SetHighlightPosition outlines it; a drop is accepted at once but reported
 * through a queued call. AskAddMode is a separate modal question that returns the mode and hands
 * the chosen position back through its reference.
 */
#include "correlation_form.h"

#include <algorithm>

#include <QCloseEvent>
#include <QComboBox>
#include <QDialog>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <vexa/ui/grid.h>

#include "correlation_drag.h"
#include "spread_util.h"

namespace vxkmodel {

ScatterView::ScatterView(QWidget* parent) : QWidget(parent) {
  setObjectName("GraphScatter");
  // The unit square of 160 pixels below its line of figures, as wide as their widest.
  const int figures = fontMetrics().horizontalAdvance("Target -0.000  Achieved -0.000") + 8;
  setFixedSize(std::max(160, figures), 160 + fontMetrics().height());
}

// update() only schedules the painting, so several calls in a row may be drawn once.
void ScatterView::setPoints(std::vector<std::pair<double, double>> points, QString caption) {
  points_ = std::move(points);
  caption_ = std::move(caption);
  update();
}

void ScatterView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), palette().base());
  const int line = fontMetrics().height();
  painter.setPen(palette().color(QPalette::Text));
  painter.drawText(QRect(0, 2, width(), line), Qt::AlignCenter, caption_);
  // The constructor fixes the height at 160 plus one line, so the side is 144 and 8 pixels stay
  // free below the square.
  const double side = height() - line - 16;
  const QRectF plot((width() - side) / 2, 8 + line, side, side);
  painter.setPen(palette().color(QPalette::Mid));
  painter.drawRect(plot);
  painter.setPen(Qt::NoPen);
  painter.setBrush(QColor(0, 0, 160));
  // Widget y grows downwards, so y is taken off the bottom edge: (0, 0) is drawn at the lower left
  // corner and (1, 1) at the upper right.
  for (const auto& [x, y] : points_)
    painter.drawEllipse(QPointF(plot.left() + x * plot.width(), plot.bottom() - y * plot.height()), 1.6, 1.6);
}

// The outlines are children of the grid, so their geometry is in grid coordinates; SpreadMatrix is
// declared before them and therefore already exists when they are made. The other widgets get
// their parent when the layouts are installed on the form.
FormCorrelation::FormCorrelation(QWidget* parent)
    : QWidget(parent),
      TextName(new QLineEdit),
      TextDescription(new QPlainTextEdit),
      ComboWorkbook(new QComboBox),
      GraphScatter(new ScatterView),
      SpreadMatrix(new vexa::ui::Grid),
      LabelActiveInstance(new QLabel("Active Instance")),
      ComboActiveInstance(new QComboBox),
      CommandApply(new QPushButton("Apply")),
      CommandCancel(new QPushButton("Cancel")),
      rowOutline_(new QFrame(SpreadMatrix)),
      columnOutline_(new QFrame(SpreadMatrix)) {
  setObjectName("FormCorrelation");
  setWindowTitle("Correlation");
  TextName->setObjectName("TextName");
  TextDescription->setObjectName("TextDescription");
  TextDescription->setFixedHeight(48);
  ComboWorkbook->setObjectName("ComboWorkbook");
  SpreadMatrix->setObjectName("SpreadMatrix");
  ComboActiveInstance->setObjectName("ComboActiveInstance");
  CommandApply->setObjectName("CommandApply");
  CommandCancel->setObjectName("CommandCancel");

  auto* panel = new QGridLayout;
  panel->addWidget(new QLabel("Name"), 0, 0);
  panel->addWidget(TextName, 0, 1);
  panel->addWidget(new QLabel("Description"), 1, 0, Qt::AlignTop);
  panel->addWidget(TextDescription, 1, 1);
  panel->addWidget(new QLabel("Workbook"), 2, 0);
  panel->addWidget(ComboWorkbook, 2, 1);
  auto* top = new QHBoxLayout;
  top->addLayout(panel, 1);
  top->addWidget(GraphScatter, 0, Qt::AlignTop);

  auto* bottom = new QHBoxLayout;
  bottom->addWidget(LabelActiveInstance);
  bottom->addWidget(ComboActiveInstance);
  bottom->addStretch(1);
  bottom->addWidget(CommandApply);
  bottom->addWidget(CommandCancel);

  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top);
  layout->addWidget(SpreadMatrix, 1);
  layout->addLayout(bottom);
  for (QFrame* outline : {rowOutline_, columnOutline_}) {
    outline->setObjectName(outline == rowOutline_ ? "RowOutline" : "ColumnOutline");
    outline->setStyleSheet("border: 2px solid rgb(255, 0, 0); background: transparent;");
    // The outlines lie over the headings and must not take the mouse events meant for the grid.
    outline->setAttribute(Qt::WA_TransparentForMouseEvents);
    outline->hide();
  }
  SpreadUtil::ResetColors(*SpreadMatrix, false);
  SpreadMatrix->setAcceptDrops(true);
  // The filter sees the drag events before the grid's own handling and answers them itself.
  SpreadMatrix->installEventFilter(this);
  // Ahead of the cells' own keys, whose copy takes the active cell alone.
  if (QWidget* cells = SpreadMatrix->findChild<QWidget*>("cells")) cells->installEventFilter(this);

  // 7500 by 5000 twips at 15 twips a pixel.
  resize(500, 333);
  setMinimumSize(333, 347);
}

int FormCorrelation::PositionAtPoint(QPoint point) const {
  const vexa::ui::GridCell cell = SpreadMatrix->cellAt(point);
  // Row 0 holds the column headings and column 0 the row headings. Column 0, row 3 gives 3; column
  // 4, row 2 gives 4; the corner gives its row, 0.
  if (cell.col < 0 || cell.row < 0) return 0;
  return cell.col == 0 ? cell.row : cell.col;
}

void FormCorrelation::SetHighlightPosition(int position) {
  highlight_ = position;
  rowOutline_->setVisible(position > 0);
  columnOutline_->setVisible(position > 0);
  // Taking the outline away leaves the active cell where it was.
  if (position <= 0) return;
  // The headings lie left of and above the first cells.
  const QRect row = SpreadMatrix->cellRect(1, position), column = SpreadMatrix->cellRect(position, 1);
  // From the grid's left edge to the first cell of the row; the column's outline runs from the top
  // edge to its first cell in the same way.
  rowOutline_->setGeometry(0, row.top(), row.left(), row.height());
  columnOutline_->setGeometry(column.left(), 0, column.width(), column.top());
  rowOutline_->raise();
  columnOutline_->raise();
  SpreadMatrix->setActiveCell(position, position);
}

void FormCorrelation::closeEvent(QCloseEvent* event) {
  if (!closeRequested) {
    QWidget::closeEvent(event);
    return;
  }
  // With a handler set, the close box alone does not close the form; the handler has to do it.
  event->ignore();
  // The window drops this handler as it closes.
  const std::function<void()> close = closeRequested;
  close();
}

bool FormCorrelation::eventFilter(QObject* watched, QEvent* event) {
  // Only the cells come through this branch. Events other than key presses, and all keys while no
  // handler is set, go on to the cells.
  if (watched != SpreadMatrix) {
    if (event->type() != QEvent::KeyPress || !editKeyPressed) return QWidget::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    // matches() follows the platform's own key bindings. Delete counts as clear only without a
    // modifier, and it is tested last, so a binding such as Shift+Delete for cut is taken as cut
    // where the platform has it.
    const int op = key->matches(QKeySequence::Cut)      ? 0
                   : key->matches(QKeySequence::Copy)   ? 1
                   : key->matches(QKeySequence::Paste)  ? 2
                   : key->key() == Qt::Key_Delete && key->modifiers() == Qt::NoModifier ? 3
                                                        : -1;
    if (op < 0) return QWidget::eventFilter(watched, event);
    editKeyPressed(op);
    return true;
  }
  switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
      // The enter event is derived from the move event, so one cast serves both.
      auto* drag = static_cast<QDragMoveEvent*>(event);
      const int position = SpreadUtil::HasDragDropFormat(drag->mimeData(), kDragDropFormat)
                               ? PositionAtPoint(drag->position().toPoint())
                               : 0;
      if (position == 0) {
        drag->ignore();
      } else {
        // The action is set to copy whatever the source proposes; accept() then keeps it.
        drag->setDropAction(Qt::CopyAction);
        drag->accept();
      }
      SetHighlightPosition(position);
      return true;
    }
    case QEvent::DragLeave: SetHighlightPosition(0); return true;
    case QEvent::Drop: {
      auto* drop = static_cast<QDropEvent*>(event);
      const int position = SpreadUtil::HasDragDropFormat(drop->mimeData(), kDragDropFormat)
                               ? PositionAtPoint(drop->position().toPoint())
                               : 0;
      if (position == 0 || !inputsDropped) {
        drop->ignore();
      } else {
        drop->setDropAction(Qt::CopyAction);
        drop->accept();
        // The question how the inputs join comes once the drag has ended, not inside it.
        QMetaObject::invokeMethod(
            this,
            [this, position] {
              // Tested again because the handler may have been taken away before the queued call
              // runs. With the form as context, the call is dropped if the form is destroyed
              // first.
              if (inputsDropped) inputsDropped(position);
            },
            Qt::QueuedConnection);
      }
      // The outline goes after a refused drop too, since no leave event follows a drop.
      SetHighlightPosition(0);
      return true;
    }
    default: return QWidget::eventFilter(watched, event);
  }
}

}  // namespace vxkmodel

namespace vxkmodel {

// The position is written back after every answer, Cancel included, so the caller has to look at
// the mode before using it.
AddMode AskAddMode(QWidget* owner, int& position, int maxPosition, const std::function<void(int)>& moved) {
  QDialog dialog(owner);
  dialog.setObjectName("FormDragDropMode");
  dialog.setWindowTitle("Vexa");
  auto* question = new QLabel("How should the inputs be added to the existing correlation matrix?");
  question->setWordWrap(true);
  auto* spin = new QSpinBox;
  spin->setObjectName("SpinPosition");
  spin->setRange(1, std::max(maxPosition, 1));
  // Set before the signal is connected, so `moved` is not called for the starting value. A
  // position of 9 with a maximum of 4 starts at 4; a maximum below 1 leaves the single choice 1.
  spin->setValue(std::clamp(position, 1, std::max(maxPosition, 1)));
  if (moved) QObject::connect(spin, &QSpinBox::valueChanged, &dialog, moved);
  auto* spinRow = new QHBoxLayout;
  spinRow->addWidget(new QLabel("Adjust Row/Column for Insertion and Replacement"));
  spinRow->addWidget(spin);
  auto* buttons = new QHBoxLayout;
  // Stays Cancel when the dialog is closed without a button, as no click handler runs then.
  AddMode answer = AddMode::Cancel;
  for (const auto& [name, caption, mode] : {std::tuple{"CommandReplace", "Replace", AddMode::Replace},
                                            std::tuple{"CommandInsert", "Insert", AddMode::Insert},
                                            std::tuple{"CommandAppend", "Append", AddMode::Append},
                                            std::tuple{"CommandCancel", "Cancel", AddMode::Cancel}}) {
    auto* button = new QPushButton(caption);
    button->setObjectName(name);
    button->setDefault(mode == AddMode::Insert);
    // The mode is captured by value because the list of tuples is gone by the time exec() runs the
    // handlers. Every button accepts the dialog, so the answer and not the dialog's result code
    // tells them apart.
    QObject::connect(button, &QPushButton::clicked, &dialog, [&dialog, &answer, mode = mode] {
      answer = mode;
      dialog.accept();
    });
    buttons->addWidget(button);
  }
  auto* layout = new QVBoxLayout(&dialog);
  layout->addWidget(question);
  layout->addLayout(spinRow);
  layout->addLayout(buttons);
  dialog.exec();
  position = spin->value();
  return answer;
}

}  // namespace vxkmodel
