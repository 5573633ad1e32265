/*
 * Puts text or an SVG picture on the system clipboard through Qt and reads it back; each write
 * replaces the clipboard's whole content.
 */
#include "vexa/ui/clipboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

namespace vexa::ui {

void clearClipboard() { QGuiApplication::clipboard()->clear(); }

void setClipboardText(const std::string& text) { QGuiApplication::clipboard()->setText(QString::fromStdString(text)); }

std::string clipboardText() { return QGuiApplication::clipboard()->text().toStdString(); }

// The clipboard takes ownership of the QMimeData, so it is not deleted here.
void setClipboardPicture(const std::string& svg) {
  auto* data = new QMimeData;
  data->setData(kPictureMimeType, QByteArray::fromStdString(svg));
  QGuiApplication::clipboard()->setMimeData(data);
}

std::string clipboardPicture() {
  const QMimeData* data = QGuiApplication::clipboard()->mimeData();
  return data && data->hasFormat(kPictureMimeType) ? data->data(kPictureMimeType).toStdString() : std::string();
}

}  // namespace vexa::ui
