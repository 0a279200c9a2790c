// Delivers one invoke message to the UI movie and returns its reply.
#pragma once

#include "QVString.h"

class IQVEICaller {
 public:
  virtual QVString CallEI(const QVString& invokeXML) = 0;

 protected:
  ~IQVEICaller() = default;
};
