// Morphrun -if <input> -of <output> [-br <kbit/s>] [-quality 0|1] [-mono]
#include "MorphrunCommandLine.h"

#include "Reshaper.h"

#include "QVString.h"

#include <exception>
#include <new>

int main(int argc, char** argv) {
  try {
    std::vector<std::u16string> arguments;
    for (int i = 1; i < argc; ++i) {
      arguments.push_back(QVString(argv[i]).GetUTF16String());
    }
    const std::function<std::unique_ptr<Reshaper>()> makeLibrary = [] {
      // A failed allocation gives null here, which MorphrunMain turns into 1; a std::exception
      // from the constructor goes to the catch below instead.
      return std::unique_ptr<Reshaper>(new (std::nothrow) Reshaper);
    };
    return MorphrunMain<Reshaper>(arguments, makeLibrary);
  } catch (const std::exception&) {
    // Left uncaught, the exception would end the process through std::terminate, not with this
    // exit code.
    return 1;
  }
}
