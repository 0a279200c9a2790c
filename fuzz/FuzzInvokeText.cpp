// The invoke protocol's messages as the web host and the player read them: any text is
// refused for its depth or parsed (never recursing past the nesting limit), a text refused
// for its depth never gives a call, and a parsed call written again reads back as the same
// call, so that a second write gives the same text byte for byte.
#include "QVGQFunctionArgumentList.h"
#include "QVGQInvokeText.h"

#include "FuzzHome.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace {

std::vector<QVVariant> Arguments(const QVGQFunctionArgumentList& list) {
  std::vector<QVVariant> arguments;
  for (int i = 0; i < list.GetNumArguments(); ++i) {
    QVVariant value;
    if (!list.GetNthArgument(i, value)) qvfuzz::Fail("an argument within the count is missing");
    arguments.push_back(value);
  }
  return arguments;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const bool tooDeep = QVGQInvokeNestsTooDeeply(text);
  const QVString invoke(text);
  const QVGQFunctionArgumentList list(invoke);
  if (tooDeep && invoke.GetUTF8String() == text && list.IsValid()) {
    qvfuzz::Fail("a message nested too deeply gave a call");
  }
  if (!list.IsValid()) return 0;
  (void)list.GetNumberArg(0);

  const QVString written = QVGQWriteInvoke(list.GetFunctionName(), Arguments(list));
  const QVGQFunctionArgumentList again(written);
  if (!again.IsValid()) qvfuzz::Fail("a written call does not parse");
  if (again.GetFunctionName() != list.GetFunctionName()) qvfuzz::Fail("the name changed");
  if (again.GetNumArguments() != list.GetNumArguments()) qvfuzz::Fail("the arguments changed");
  if (QVGQWriteInvoke(again.GetFunctionName(), Arguments(again)) != written) {
    qvfuzz::Fail("a call written twice differs");
  }
  return 0;
}
