// The receiver of the movie's calls: the player calls Call once for every call of the
// movie, on the user-interface thread, and hands the reply text back to the movie.
#pragma once

#include "QVString.h"

class QVGQFunctionArgumentList;

class IQVExtInterfaceCallable {
 public:
  virtual bool Call(const QVGQFunctionArgumentList& call, QVString& reply) = 0;
  virtual ~IQVExtInterfaceCallable() = default;
};
