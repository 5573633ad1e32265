/*
 * Builds one modal dialog form and uses it for two kinds of box: a message with OK and Cancel, and
 * a question with Cancel, No and Yes. The public functions create the form on the stack, set
 * captions and visibility for their case, and call Run, whose result is the code the clicked
 * button passed to done. While the program is busy they answer Cancel before any form is made.
 */
#include "message_box_form.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QPushButton>

#include <vexa/ui/windows.h>

#include "application.h"
#include "frame_window.h"
#include "program_title.h"

namespace vxkmodel::FormMsgBox {
namespace {

using vexa::ui::twipsToPixels;

// These are dialog result codes: kCancel equals QDialog::Rejected, so Esc needs no handler of its
// own. In the question the OK button reads No, so kOK then means No.
enum Answer { kCancel = 0, kOK = 1, kYes = 2 };

// Positions and sizes are in twips. The buttons stand 1200 apart and are 1095 wide, which leaves a
// gap of 105; a wider button would overlap the next. The controls are children of the form and are
// deleted with it.
class Form : public QDialog {
 public:
  explicit Form(QWidget* owner) : QDialog(owner) {
    setObjectName("FormMsgBox");
    setWindowTitle(AppTitle(true));
    // A fixed dialog frame without a control box.
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setFixedSize(twipsToPixels(4680), twipsToPixels(2265));
    label_ = Place(new QLabel(this), "LabelMain", 120, 120, 4515, 1215);
    label_->setWordWrap(true);
    label_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    check_ = Place(new QCheckBox("Don't Display This Message Again", this), "CheckDontDisplayAgain", 120, 1380, 4400, 255);
    yes_ = Place(new QPushButton("Yes", this), "CommandYes", 1080, 1740, 1095, 375);
    ok_ = Place(new QPushButton("OK", this), "CommandOK", 2280, 1740, 1095, 375);
    cancel_ = Place(new QPushButton("Cancel", this), "CommandCancel", 3480, 1740, 1095, 375);
    yes_->hide();
    // The question relabels this same button, so its default answer is No, not Yes.
    ok_->setDefault(true);
    connect(yes_, &QPushButton::clicked, this, [this] { done(kYes); });
    connect(ok_, &QPushButton::clicked, this, [this] { done(kOK); });
    // Esc and the window frame reject the form: Cancel.
    connect(cancel_, &QPushButton::clicked, this, [this] { done(kCancel); });
  }

  QLabel& label() { return *label_; }
  QCheckBox& check() { return *check_; }
  QPushButton& yes() { return *yes_; }
  QPushButton& ok() { return *ok_; }
  QPushButton& cancel() { return *cancel_; }

  // Shown modally, centred on its owner, with the program in its dialog mode.
  int Run(Application& application) {
    // An owner that is hidden or absent gives no useful centre, and Qt then places the form. A 300
    // by 150 form over a centre of (500, 400) is moved to (350, 325).
    if (QWidget* owner = parentWidget(); owner && owner->isVisible())
      move(owner->geometry().center() - QPoint(width() / 2, height() / 2));
    application.ConfigureForDialog(false);
    const int answer = exec();
    // Undoes the call before exec, so the program has left its dialog mode by the time the caller
    // acts on the answer.
    application.ConfigureForDialog(true);
    return answer;
  }

 private:
  template <typename Control>
  static Control* Place(Control* control, const char* name, int x, int y, int width, int height) {
    control->setObjectName(name);
    control->setGeometry(twipsToPixels(x), twipsToPixels(y), twipsToPixels(width), twipsToPixels(height));
    return control;
  }

  QLabel* label_;
  QCheckBox* check_;
  QPushButton* yes_;
  QPushButton* ok_;
  QPushButton* cancel_;
};

// The box belongs to the window in front, else to the model window.
QWidget* Owner(Application& application) {
  // This may itself be a dialog, and the box then opens over it rather than behind it.
  if (QWidget* active = QApplication::activeWindow()) return active;
  return &application.frame();
}

}  // namespace

int ShowDialog(Application& application, const std::string& text, bool showDontDisplayAgainCheckBox,
               bool& dontDisplayAgainResult, const std::string& okButtonText, const std::string& cancelButtonText) {
  // Cleared before the busy check, so a refused call also leaves it false.
  dontDisplayAgainResult = false;
  if (application.BusyDoingSomething(true)) return kCancel;
  Form form(Owner(application));
  form.ok().setText(QString::fromStdString(okButtonText));
  form.cancel().setText(QString::fromStdString(cancelButtonText));
  form.label().setText(QString::fromStdString(text));
  form.check().setVisible(showDontDisplayAgainCheckBox);
  form.check().setChecked(false);
  const int answer = form.Run(application) == kOK ? kOK : kCancel;
  // A tick is dropped on Cancel, so a cancelled message is not silenced for later.
  dontDisplayAgainResult = answer == kOK && form.check().isChecked();
  return answer;
}

int CancelNoYesDialog(Application& application, const std::string& text) {
  if (application.BusyDoingSomething(true)) return kCancel;
  Form form(Owner(application));
  form.yes().show();
  form.ok().setText("No");
  form.cancel().setText("Cancel");
  form.check().hide();
  form.label().setText(QString::fromStdString(text));
  // The code is returned unchanged because all three answers count here, unlike in ShowDialog,
  // which reduces it to OK or Cancel.
  return form.Run(application);
}

}  // namespace vxkmodel::FormMsgBox
