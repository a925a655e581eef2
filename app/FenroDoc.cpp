/*
 * Splits the resource string at its line breaks once, then gives out the pieces by number, empty
 * past the last.
 */
#include "app/FenroDoc.h"

#include "app/ResourceIds.h"
#include "app/ResourceModule.h"

CFenroDoc::CFenroDoc(const CResourceModule& resources)
    : fields_(resources.String(kIdMainFrame).value_or(QString()).split(QLatin1Char('\n'))) {}

QString CFenroDoc::GetDocString(DocStringField field) const {
    const auto index = static_cast<qsizetype>(field);
    return index < fields_.size() ? fields_[index] : QString();
}
