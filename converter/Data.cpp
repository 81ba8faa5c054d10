/*
 * Gives the data module its object name; the parent owns it.
 */
#include "Data.h"

TdmData::TdmData(QObject* parent) : QObject(parent) {
    setObjectName(QStringLiteral("dmData"));
}
