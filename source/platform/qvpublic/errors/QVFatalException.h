// An exception after which the thread that met it cannot go on.
#pragma once

#include "QVException.h"
#include "QVPublicExport.h"

class QVPUBLIC_EXPORT QVFatalException : public QVException {
 public:
  using QVException::QVException;
  ~QVFatalException() override;
};
