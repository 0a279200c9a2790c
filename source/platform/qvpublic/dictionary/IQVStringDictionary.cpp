/*
 * Gives the interface's virtual destructor its one out-of-line definition.
 */
#include "IQVStringDictionary.h"

IQVStringDictionary::~IQVStringDictionary() = default;
