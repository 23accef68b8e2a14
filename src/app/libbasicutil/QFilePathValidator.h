// Accepts a file path whose folder exists.
#pragma once

#include <QValidator>

class QFilePathValidator : public QValidator {
public:
    explicit QFilePathValidator(QObject* parent = nullptr) : QValidator(parent) {}

    State validate(QString& input, int& position) const override;
    void fixup(QString& input) const override;
};
