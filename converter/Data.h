// The program's data module: created at start-up, holds nothing.
#pragma once

#include <QObject>

class TdmData : public QObject {
    Q_OBJECT

  public:
    explicit TdmData(QObject* parent = nullptr);
};
