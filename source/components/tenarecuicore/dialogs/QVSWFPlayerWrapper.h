// The UI core's owner of one animation player: the main interface and every dialog reach
// their player through it. Each operation forwards to the player unchanged.
#pragma once

#include "TenarecUICoreExport.h"

#include "QVSWFPlayer.h"

class TENARECUICORE_EXPORT QVSWFPlayerWrapper {
 public:
  // Every caller passes 1.
  enum tQVSwfGlintPlayerEngine { kEngine0 = 0, kEngine1 = 1 };

  // `reserved` must be 0 (reported, still passed on); an engine other than 0 or 1 is
  // reported and replaced by 0.
  QVSWFPlayerWrapper(const QVRect& rect, HWND parent, unsigned char reserved,
                     tQVSwfGlintPlayerEngine engine, bool flag);
  virtual ~QVSWFPlayerWrapper();
  QVSWFPlayerWrapper(const QVSWFPlayerWrapper&) = delete;
  QVSWFPlayerWrapper& operator=(const QVSWFPlayerWrapper&) = delete;

  static QVErrorCodeEnum Terminate();

  QVErrorCodeEnum Show(unsigned char visible);
  QVErrorCodeEnum Move(const QVRect& rect, unsigned char repaint);
  QVErrorCodeEnum LoadSWFAndPlay(const QVFile& file);
  QVErrorCodeEnum LoadSWFAndPlay(IQVStream* stream);
  QVErrorCodeEnum LoadPYXComponent(const QVFile& file);
  QVString CallGlintscriptFunction(const QVString& invokeText);
  unsigned char RegisterForEICall(IQVExtInterfaceCallable* receiver);
  unsigned char RegisterEscapeKeyHandler(IQVSWFPlayerKeyboardEventHandler* handler);
  void SetKeyboardFocus();
  HWND GetStage();
  QVSWFPlayer* GetSwfPlayer() const { return m_player; }
  void CreateAndOpenHostObjectConnection(IQVMiniDomHostObjectCreator& creator) const;

 private:
  QVSWFPlayer* m_player;
};
