/*
 * Provides the special members of the title text parameters. Being defaulted outside the class,
 * they count as user-provided, which makes the type non-trivial.
 */
#include "tenareccore/model/records/QVTNTitleTextInitializationParams.h"

QVTNTitleTextInitializationParams::QVTNTitleTextInitializationParams() = default;
QVTNTitleTextInitializationParams::QVTNTitleTextInitializationParams(const QVTNTitleTextInitializationParams& other) = default;
QVTNTitleTextInitializationParams& QVTNTitleTextInitializationParams::operator=(const QVTNTitleTextInitializationParams& other) = default;
QVTNTitleTextInitializationParams::~QVTNTitleTextInitializationParams() = default;
