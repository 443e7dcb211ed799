#pragma once
// The one error of the report layer: what went wrong in a template and where
// (line and column, both from 1; 0 when the place is not known).
#include <QString>

#include <stdexcept>

namespace rudivi::report {

struct TSourcePos {
    int line = 0;
    int column = 0;
};

class EReportError : public std::runtime_error {
public:
    EReportError(const QString& message, TSourcePos pos = {});
    const QString& Message() const { return FMessage; }
    TSourcePos Pos() const { return FPos; }
    // "строка 3, позиция 7: " + message, or the message alone without a place.
    QString Text() const;

private:
    QString FMessage;
    TSourcePos FPos;
};

} // namespace rudivi::report
