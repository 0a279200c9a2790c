/*
 * Decides from a call's name what happens to the undo state, and passes pushes and clears on to
 * the controller's undo manager. IsUndoableCall picks the calls that take a snapshot, and
 * IsUndoClearingCall picks those that drop it; both look the name up in the two lists below. A
 * name in neither list counts as clearing, so a new edit or playback call has to be listed to keep
 * undo alive. The playback, trim, text and pan-and-zoom handlers raise "kQVTNNotImplemented"
 * before they touch any state.
 */
#include "QVTNUIEventHandler.h"

#include "tenareccore/QVTN.h"

#include "QVTNException.h"

#include <algorithm>
#include <iterator>
#include <string>

namespace {

// The edits after which the dispatcher takes an undo snapshot.
const char* const kUndoableCalls[] = {
    "OnSwitchOverPresenterOnly",    "OnSwitchOverPresentationOnly",   "OnSwitchOverPresenterLeft",
    "OnSwitchOverPresenterRight",   "OnSwitchOverPipLeft",            "OnSwitchOverPipRight",
    "OnTrimStartMarker",            "OnTrimEndMarker",                "OnTrimUpdateEnd",
    "OnTrimEntryDelete",            "OnPresentationPanZoomChange",    "OnPresentationPanZoomChangeEnd",
    "OnPresenterPanZoomChange",     "OnPresenterPanZoomChangeEnd",    "deleteAnnotation",
};

// Besides the edits, the calls that keep the snapshot: undo itself, and playback, which
// changes nothing.
const char* const kSnapshotKeepingCalls[] = {
    "OnUndo", "OnSeek", "OnSeekStart", "OnSeekEnd", "OnPlay", "OnPause", "OnStop",
};

// N is deduced from the array, so a name can be added to a list without a count to keep in step.
// The scan is linear and the match is exact, including case: "onUndo" does not match "OnUndo". An
// empty name matches nothing, since neither list holds an empty string.
template <size_t N>
bool IsOneOf(const QVString& name, const char* const (&names)[N]) {
  // Converted once and kept in a local, because the lambda holds a reference to it for the whole
  // scan. Comparing a std::string with a const char* compares the characters, not the addresses.
  const std::string utf8 = name.GetUTF8String();
  return std::any_of(std::begin(names), std::end(names),
                     [&utf8](const char* candidate) { return utf8 == candidate; });
}

}  // namespace

void QVTNUIEventHandler::OnPlay() { QVTN_THROW("kQVTNNotImplemented"); }

void QVTNUIEventHandler::OnPause() { QVTN_THROW("kQVTNNotImplemented"); }

void QVTNUIEventHandler::OnSeek(int) { QVTN_THROW("kQVTNNotImplemented"); }

void QVTNUIEventHandler::OnSeekStart() { QVTN_THROW("kQVTNNotImplemented"); }

void QVTNUIEventHandler::OnSeekEnd() { QVTN_THROW("kQVTNNotImplemented"); }

void QVTNUIEventHandler::OnPanZoomPreviewChange(bool) { QVTN_THROW("kQVTNNotImplemented"); }

void QVTNUIEventHandler::onRefreshVideoPlayer() { QVTN_THROW("kQVTNNotImplemented"); }

void QVTNUIEventHandler::OnSwitchOver(int) { QVTN_THROW("kQVTNNotImplemented"); }

void QVTNUIEventHandler::OnSwitchoverToggle() { QVTN_THROW("kQVTNNotImplemented"); }

void QVTNUIEventHandler::OnTrimStartMarker(int) { QVTN_THROW("kQVTNNotImplemented"); }

void QVTNUIEventHandler::OnTrimEndMarker(int) { QVTN_THROW("kQVTNNotImplemented"); }

void QVTNUIEventHandler::OnTrimUpdateEnd(int, int, int) { QVTN_THROW("kQVTNNotImplemented"); }

void QVTNUIEventHandler::OnTrimEntryDelete(int) { QVTN_THROW("kQVTNNotImplemented"); }

void QVTNUIEventHandler::OnSetIsEditorInTrimMode(bool) { QVTN_THROW("kQVTNNotImplemented"); }

void QVTNUIEventHandler::OnLowerThirdEntryAdd(int, int, const QVString&, const QVString&) { QVTN_THROW("kQVTNNotImplemented"); }

void QVTNUIEventHandler::OnLowerThirdEntryUpdate(int, int, int, const QVString&, const QVString&) { QVTN_THROW("kQVTNNotImplemented"); }

void QVTNUIEventHandler::OnLowerThirdEntryDelete(int) { QVTN_THROW("kQVTNNotImplemented"); }

void QVTNUIEventHandler::OnTitleTextEntryAdd(int, int, const QVString&, int) { QVTN_THROW("kQVTNNotImplemented"); }

void QVTNUIEventHandler::OnTitleTextEntryUpdate(int, int, int, const QVString&, int) { QVTN_THROW("kQVTNNotImplemented"); }

void QVTNUIEventHandler::OnTitleTextEntryDelete(int) { QVTN_THROW("kQVTNNotImplemented"); }

void QVTNUIEventHandler::OnPresentationPanZoomChange(int, QVReal, QVReal, QVReal, int, double) { QVTN_THROW("kQVTNNotImplemented"); }

void QVTNUIEventHandler::OnPresenterPanZoomChange(int, QVReal, QVReal, QVReal, int, double) { QVTN_THROW("kQVTNNotImplemented"); }

void QVTNUIEventHandler::OnPresentationPanZoomChangeStart(int, QVReal, QVReal, QVReal, int, double) { QVTN_THROW("kQVTNNotImplemented"); }

void QVTNUIEventHandler::OnPresenterPanZoomChangeStart(int, QVReal, QVReal, QVReal, int, double) { QVTN_THROW("kQVTNNotImplemented"); }

void QVTNUIEventHandler::OnPanZoomChangeEnd() { QVTN_THROW("kQVTNNotImplemented"); }

void QVTNUIEventHandler::OnIncludeMouse(bool) { QVTN_THROW("kQVTNNotImplemented"); }

void QVTNUIEventHandler::deleteAnnotation(uint64_t) { QVTN_THROW("kQVTNNotImplemented"); }

void QVTNUIEventHandler::OnUndo() { QVTN_THROW("kQVTNNotImplemented"); }

void QVTNUIEventHandler::RefreshAfterUndo() { QVTN_THROW("kQVTNNotImplemented"); }

// Goes through m_controller at each call instead of keeping the undo manager, so after a change of
// controller the push reaches the new one. A controller must be bound, as the pointer is not
// tested.
void QVTNUIEventHandler::PushUndoState() { m_controller->GetUndoManager().PushState(); }

// Needs a bound controller just as PushUndoState does.
void QVTNUIEventHandler::ClearUndoState() { m_controller->GetUndoManager().ClearState(); }

// The list holds the names of calls, which need not be the names of methods: it has
// "OnSwitchOverPipLeft", while the handler defined here is OnSwitchOver(int). Renaming a method
// therefore does not change the answer, but renaming a call does.
bool QVTNUIEventHandler::IsUndoableCall(const QVString& name) {
  return IsOneOf(name, kUndoableCalls);
}

// True just for names in neither list. "OnTrimStartMarker" is undoable, so false; "OnUndo" keeps
// the snapshot, so false; "OnIncludeMouse" is in neither, so true. No name can be both undoable
// and clearing, because this test starts by excluding the undoable ones.
bool QVTNUIEventHandler::IsUndoClearingCall(const QVString& name) {
  return !IsOneOf(name, kUndoableCalls) && !IsOneOf(name, kSnapshotKeepingCalls);
}

void QVTNUIEventHandler::OnPlayheadChanged() { QVTN_THROW("kQVTNNotImplemented"); }

void QVTNUIEventHandler::OnPlaybackFinished() { QVTN_THROW("kQVTNNotImplemented"); }

void QVTNUIEventHandler::OnRendererEvent(int) { QVTN_THROW("kQVTNNotImplemented"); }

void QVTNUIEventHandler::OnPanZoomEnabled(bool, bool) { QVTN_THROW("kQVTNNotImplemented"); }

void QVTNUIEventHandler::OnAudioReloaded() { QVTN_THROW("kQVTNNotImplemented"); }

void QVTNUIEventHandler::AskSwfToGetPresentationBuffer(int, int) { QVTN_THROW("kQVTNNotImplemented"); }

void QVTNUIEventHandler::AskSwfToGetPresenterBuffer(int, int) { QVTN_THROW("kQVTNNotImplemented"); }
