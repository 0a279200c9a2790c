/*
 * Gives the sink interface's virtual destructor its one out-of-line definition.
 */
#include "IQVDOMSerializer.h"

IQVDOMSerializer::~IQVDOMSerializer() = default;
