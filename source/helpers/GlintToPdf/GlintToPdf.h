// The SWF-to-PDF component: the one object its factory makes, counted like a COM object.
// It keeps the installation folder found at construction; each conversion starts the
// converter program Folioforge from there and follows it through a status block.
#pragma once

#include "GlintToPdfExport.h"
#include "IGlintToPdf.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class GlintToPdf final : public IGlintToPdf {
 public:
  GlintToPdf();

  HRESULT QueryInterface(REFIID iid, void** out) override;
  ULONG AddRef() override;
  ULONG Release() override;
  // S_OK once the converter reports in the status block (integer 3 not 0, or integer 1
  // equal to 5). E_FAIL without starting it when the block cannot be made; "failed" on
  // standard error and E_FAIL when it does not start; E_FAIL when it exits without
  // reporting or 10 minutes pass. The converter is always reaped: after a report it is
  // given the rest of the 10 minutes to exit, then it is killed.
  HRESULT Convert(const WCHAR* first, const WCHAR* second) override;
  // S_OK when the file exists and the PDF authoring program, else the reader, registered
  // under App Paths, was started with it; E_FAIL otherwise.
  HRESULT OpenPdf(const WCHAR* path) override;

  // The clock of the conversion's 10-minute bound, in milliseconds (null: the steady clock).
  static GLINTTOPDF_EXPORT void SetClockForTesting(std::function<uint64_t()> nowMS);
  // Starts (and empties) or stops the log of the programs started: each argument vector,
  // UTF-8, written before the start is tried.
  static GLINTTOPDF_EXPORT void RecordStartsForTesting(bool on);
  static GLINTTOPDF_EXPORT std::vector<std::vector<std::string>> StartsForTesting();
  // Makes the status block impossible to create.
  static GLINTTOPDF_EXPORT void FailStatusBlockForTesting(bool fail);
  // The status block's POSIX shared-memory name in this process: "/shared-<uid>-<pid>".
  static GLINTTOPDF_EXPORT std::string StatusBlockNameForTesting();
  static GLINTTOPDF_EXPORT void ResetForTesting();

 private:
  virtual ~GlintToPdf();

  std::atomic<ULONG> m_refCount{0};
  // Ends with a separator unless it is empty.
  std::u16string m_installationFolder;
};

// *out must be null. E_POINTER for a null `out`, E_FAIL for a filled one (left untouched)
// or when no object could be made (*out null); else *out holds a new object with a count of
// 1 and the result is S_OK.
extern "C" GLINTTOPDF_EXPORT HRESULT fnCreateGlintToPdf(IGlintToPdf** out);
