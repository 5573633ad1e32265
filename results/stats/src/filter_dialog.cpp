/*
 * Lets the user edit the filter range and type of one output or input at a time, or switch all
 * filters off. The constructor builds the widgets, connects the buttons and shows the starting
 * entry; after that showSetting refills the fields from the result lists on every pick. Typed text
 * reaches the lists only through apply, which stores the entry on show, so text typed for one
 * entry is dropped once another is picked. Each button that ends the dialog goes through finish,
 * which records the outcome before closing.
 */
#include "vxkrslts/stats/filter_dialog.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace vxkrslts {
namespace {

QString Q(const std::string& text) { return QString::fromStdString(text); }

}  // namespace

FilterDialog::FilterDialog(ResultLists& lists, const NumberTexts& texts, int32_t entry, bool filtersOn,
                           std::optional<std::pair<double, double>> graphRange, QWidget* parent)
    : QDialog(parent), lists_(lists), texts_(texts), graphRange_(graphRange) {
  setWindowTitle("Filter");
  setObjectName("dlgFilter");
  setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(new QLabel("Edit Filter Range for:"));
  list_ = new QComboBox;
  list_->setObjectName("OutputInputList");
  // Entries are added in the order FilterListEntries gives them, so the combo box index is the
  // same entry number that ShowFilterSetting and StoreFilterSetting take.
  for (const std::string& text : FilterListEntries(lists)) list_->addItem(Q(text));
  layout->addWidget(list_);

  auto* range = new QGroupBox("Range");
  auto* rangeLayout = new QGridLayout(range);
  minimum_ = new QLineEdit;
  minimum_->setObjectName("filterMin");
  maximum_ = new QLineEdit;
  maximum_->setObjectName("filterMax");
  useGraphRange_ = new QPushButton("Use Graph Range");
  useGraphRange_->setObjectName("useGraphRange");
  rangeLayout->addWidget(new QLabel("Minimum ="), 0, 0);
  rangeLayout->addWidget(minimum_, 0, 1);
  rangeLayout->addWidget(new QLabel("Maximum = "), 1, 0);
  rangeLayout->addWidget(maximum_, 1, 1);
  rangeLayout->addWidget(useGraphRange_, 0, 2, 2, 1);
  layout->addWidget(range);

  auto* type = new QGroupBox("Type");
  auto* typeLayout = new QGridLayout(type);
  standard_ = new QRadioButton("&Standard");
  standard_->setObjectName("stdFilter");
  iteration_ = new QRadioButton("&Iteration");
  iteration_->setObjectName("iterFilter");
  standardNote_ = new QLabel;
  standardNote_->setObjectName("SSPanel1");
  iterationNote_ = new QLabel;
  iterationNote_->setObjectName("SSPanel2");
  for (QLabel* note : {standardNote_, iterationNote_}) {
    note->setWordWrap(true);
    note->setFrameShape(QFrame::Panel);
    note->setFrameShadow(QFrame::Sunken);
  }
  typeLayout->addWidget(standard_, 0, 0);
  typeLayout->addWidget(standardNote_, 0, 1);
  typeLayout->addWidget(iteration_, 1, 0);
  typeLayout->addWidget(iterationNote_, 1, 1);
  layout->addWidget(type);

  auto* buttons = new QHBoxLayout;
  disable_ = new QPushButton("Disable All Filters");
  disable_->setObjectName("disableFilter");
  applyAll_ = new QPushButton("Apply All Filters");
  applyAll_->setObjectName("filterNow");
  auto* cancel = new QPushButton("Cancel");
  cancel->setObjectName("Cancel_Button");
  for (QPushButton* button : {disable_, applyAll_, cancel}) buttons->addWidget(button);
  layout->addLayout(buttons);

  disable_->setEnabled(filtersOn);
  useGraphRange_->setEnabled(graphRange_.has_value());
  // The activated signal comes from a pick by the user, not from setCurrentIndex, so the starting
  // entry needs its own showSetting call at the end of the constructor. Picking the current entry
  // again also fires it and brings back the stored values.
  connect(list_, &QComboBox::activated, this, [this](int picked) { showSetting(picked, false); });
  connect(useGraphRange_, &QPushButton::clicked, this, [this] { showSetting(pickedEntry(), true); });
  connect(applyAll_, &QPushButton::clicked, this, [this] { apply(); });
  connect(disable_, &QPushButton::clicked, this, [this] { finish(Outcome::Disabled); });
  connect(cancel, &QPushButton::clicked, this, [this] { finish(Outcome::Cancelled); });
  list_->setCurrentIndex(entry);
  showSetting(entry, false);
}

int32_t FilterDialog::pickedEntry() const { return list_->currentIndex(); }

// Loads the stored setting first and then, on request, writes the graph's range over the two
// bounds. Nothing is stored here: the graph range stays mere text in the fields until apply runs.
// The type buttons go back to the stored type in both cases.
void FilterDialog::showSetting(int32_t entry, bool useGraphRange) {
  const FilterTexts shown = ShowFilterSetting(lists_, entry, texts_);
  minimum_->setText(Q(shown.minimum));
  maximum_->setText(Q(shown.maximum));
  if (useGraphRange && graphRange_) {
    minimum_->setText(Q(texts_.doubleText(graphRange_->first)));
    maximum_->setText(Q(texts_.doubleText(graphRange_->second)));
  }
  standardNote_->setText(Q(shown.standardNote));
  iterationNote_->setText(Q(shown.iterationNote));
  (shown.iterationFilter ? iteration_ : standard_)->setChecked(true);
  // Applying needs a picked variable: without one it would change another variable's filter.
  applyAll_->setEnabled(CanApplyFilter(entry));
}

// A false result means the entry names no output or input; the dialog then stays open with the
// typed text untouched.
void FilterDialog::apply() {
  if (!StoreFilterSetting(lists_, pickedEntry(), minimum_->text().toStdString(), maximum_->text().toStdString(),
                          iteration_->isChecked(), texts_))
    return;
  finish(Outcome::Applied);
}

// Applied and Disabled both end in accept, so the dialog's result code cannot tell them apart and
// outcome_ must be read. It is set first because accept and reject emit signals whose receivers
// may already ask for it.
void FilterDialog::finish(Outcome outcome) {
  outcome_ = outcome;
  if (outcome == Outcome::Cancelled)
    reject();
  else
    accept();
}

}  // namespace vxkrslts
