// The web form of a movie: the installed interface folder served on 127.0.0.1 to the
// desktop's browser (QVSWFWebHost_httplib.cpp).
#pragma once

#include <memory>
#include <string>

class QVSWFMovie;

namespace qvanimation {

// The web movie for a loaded path whose movie (the last path component without its
// extension) has <resources>/ui/<movie>/index.html; null otherwise.
std::unique_ptr<QVSWFMovie> MakeWebMovie(const std::string& path);
// Stops the process's web host, if one runs, and ends every page's connections.
void StopWebHost();

}  // namespace qvanimation
