#pragma once
// The real message boxes, input box and file dialogs.

#include "core/Platform.h"

namespace oskelo {

class QtDialogs final : public Dialogs
{
public:
    // `title` is the caption of message boxes ("Oskelo", "viewer").
    explicit QtDialogs(QString title);
    void message(const QString &text) override;
    bool askYesNo(const QString &text) override;
    bool askOkCancel(const QString &text) override;
    int askChoice(const QString &text, const QStringList &answers) override;
    QString inputBox(const QString &prompt, const QString &title, const QString &preset) override;
    QString passwordBox(const QString &prompt, const QString &title) override;
    std::optional<QString> chooseFile(const FileRequest &request) override;

private:
    QString title_;
};

} // namespace oskelo
