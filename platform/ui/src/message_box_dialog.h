// A message box of the message-box service as a Qt dialog: its buttons, default button and icon from the
// Windows flags, and the answer from the button that closed it.
#pragma once

#include <QMessageBox>

#include <memory>

#include <vexa/win/message_box.h>

namespace vexa::ui {

// The box's caption and text on standard error, as a box nobody sees is answered: a box shown is logged too.
void logMessageBox(const win::MessageBoxRequest& request);

std::unique_ptr<QMessageBox> makeMessageBox(QWidget* owner, const win::MessageBoxRequest& request);
// The ID value of the clicked button; a box closed without one answers Cancel where it has one, else its
// default.
int messageBoxAnswer(const QMessageBox& box, const win::MessageBoxRequest& request);

}  // namespace vexa::ui
