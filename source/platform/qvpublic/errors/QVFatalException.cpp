/*
 * Gives the fatal exception's destructor its one out-of-line definition.
 */
#include "QVFatalException.h"

QVFatalException::~QVFatalException() = default;
