// The application object of the UI core library: owns the controller, the callback object,
// the cloud manager, the event handler with the receiver of the UI's calls, the DOM host
// objects, the tray object and the video renderer, and starts, rebinds and ends them. The
// windows and the message loop belong to the Windows implementation (QVTNUICoreCreate).
// User-interface thread, except the queuing of cloud notifications and errors.
#pragma once

#include "TenarecUICoreExport.h"

#include "tenareccore/compositing/QVFontManager.h"
#include "tenareccore/base/QVTNCmdOptions.h"
#include "tenareccore/base/QVTNTypes.h"
#include "tenareccore/model/records/QVSSUserInfo.h"

#include "QVIntRect.h"
#include "QVMutex.h"
#include "QVStateMachine.h"
#include "QVString.h"
#include "QVStringResourceXML.h"
#include "QVTNException.h"
#include "QVWin32Types.h"

#include <atomic>
#include <cstdint>
#include <vector>

class IQVTNBaseUIProvider;
class IQVTNVideoPlayer;
class QVTN;
class QVTNCallbackImpl;
class QVTNCloudError;
class QVTNCloudJob;
class QVTNCloudManagerService;
class QVTNCloudProject;
class QVTNDOMHostObjectCommunicator;
class QVTNUIEventHandler;
class QVTNUIExtIntCallable;
class QVTNVideoRenderer;
class TNSystemTrayHelper;

class TENARECUICORE_EXPORT QVTNUICore {
 public:
  static constexpr int QVTN_MIN_SCREEN_RES_WIDTH = 1024;
  static constexpr int QVTN_MIN_SCREEN_RES_HEIGHT = 720;
  static constexpr uint64_t kMinFreeDiskSpaceGB = 5;
  static constexpr uint32_t kTimerPeriodMS = 200;
  // Bits of the last recording's capture quality.
  static constexpr uint32_t kBadAverageFPS = 1;
  static constexpr uint32_t kBadBlockFPS = 2;
  static constexpr uint32_t kDroppedSamples = 4;

  virtual ~QVTNUICore();
  QVTNUICore(const QVTNUICore&) = delete;
  QVTNUICore& operator=(const QVTNUICore&) = delete;

  // ---- Window operations of the Windows implementation, in this order ----
  // Runs the message loop until the quit message; gives the last GetMessageW result.
  virtual int MsgLoopUntilQuit() = 0;
  virtual void CreateUIWindow() = 0;
  virtual void CreateGraphicsWindow() = 0;
  virtual void MoveGraphicsWindow() = 0;
  virtual void ShowGraphicsWindow() = 0;
  virtual void ShowUIWindow() = 0;
  // Has no effect and no caller; keeps the operations' order.
  virtual void ReservedWindowOperation() = 0;
  // Posts the destroy message to the UI window, which comes back as OnAppDestroy.
  virtual void DestroyUIWindow() = 0;
  virtual void QuitMessageLoop() = 0;
  // Destroys the UI and graphics windows once the UI is torn down, so no later message
  // (another run of the application in the same process finds them by class) reaches a
  // core that is gone.
  virtual void ReleaseWindows() {}
  virtual void ValidateMonitorCount() = 0;
  virtual void GetWorkAreaSize(int& width, int& height) = 0;
  virtual bool IsUIWindowMaximized() = 0;
  virtual QVIntRect GetUIWindowRect() = 0;
  virtual void RegisterDeviceNotifications() = 0;

  // ---- Window messages' handlers ----
  void OnAppClose();
  void OnAppDestroy();
  // What the destroy takes down: the renderer (and any publish it runs), the host objects,
  // the provider's UI and the windows.
  void TearDownUI();
  // For the end of a loop that ended without the destroy (a quit from outside the windows):
  // the UI is taken down then, so nothing of it outlives the controller it reads from.
  // Called by the window-system's destructor, while its windows are still its own.
  void TearDownUIIfLeftUp();
  void OnAppCloseMessage();
  // A second start asked this run to show its interface again.
  void OnShowUIAgain();
  void OnAppActivated();
  void OnUIWindowSizeChanged(int width, int height);
  void OnHotKey(int id);
  void OnTrayIconClick();
  void OnTrayMenuPauseCapture();
  // The page's stand-ins for the tray: the same handlers, answering false when the
  // recording was too short to pause or end (nothing happened then).
  bool PauseCaptureFromPage();
  bool EndCaptureFromPage();
  // The running recording's milliseconds on the recording clock; -1 while none runs.
  int64_t GetRecordedMS() const;
  void OnDevicesChanged();

  static void ValidateDelayLoadDLLs();

  // ---- For the callback object ----
  QVString CallUI(QVString xml);
  // Shown at once on the user-interface thread; from another thread the error waits for
  // that thread's next timer tick. In the headless modes the application then closes.
  void OnError(const QVString& key);
  void OnError(const QVTNException& exception);
  void CloseRenderer();
  // Arms the renderer-creation timer when neither a renderer nor an armed timer exists.
  void CreateRendererConditional();
  void ReInitializeQVTN();
  void OnUIVisible();
  void OnChangingUIState(const QVString& state);
  void OnLaunchSocialShare(const QVSSService& service);
  void OnCloseSocialShare() {}
  bool CanPublish() { return false; }
  bool InitiatePublish() { return false; }
  bool RequestHandShakeDone();
  void ShowInfoDialog(const QVString& text, const bool& flag, const int& number);
  void ShowCameraDevicePropertiesDialog(const QVString& name);
  void ShowAudioDevicePropertiesDialog(const QVString& name);
  QVString BrowseForFolder(const QVString& startFolder, const QVString& title,
                           const QVString& dialogIdentity);
  QVString BrowseForFile(const QVString& startFolder, const QVString& title, int resourceType);
  // Bounds the page asks for that no screen has (a side below 1 or above
  // kLargestScreenSide, a corner further than that from the origin), or larger in all than
  // kLargestPreviewPixels, are refused in words, and the window stays where it was: the
  // renderer's surface is made at the window's size, and every frame of it is drawn, read
  // back and sent to the page on the user-interface thread's turn (16384 x 16384 took that
  // thread over 30 s a frame).
  void SetGraphicsWindowBounds(const QVIntRect& bounds);
  void SetGraphicsWindowVisible(const bool& visible, const QVIntRect& bounds);
  static constexpr int64_t kLargestScreenSide = 16384;
  // A full HD screen's pixels: what the renderer still draws at the page's pace (the page's
  // preview is 640 x 360; a 3840 x 2160 window took the thread seconds a frame).
  static constexpr int64_t kLargestPreviewPixels = int64_t{1920} * 1080;
  void AskSwfToGetPresentationBuffer(int width, int height);
  void AskSwfToGetPresenterBuffer(int width, int height);
  void OnProjectPreparationError();
  void OnUpdateRecentProjectsList();

  // The one callback of the renderer-creation, cloud-update and error timers.
  static void TimerTick(uint64_t timerID, void* userData);

  // ---- Read by the callback object and the main entry ----
  QVTN* GetTenarec() const { return m_pTenarec; }
  QVTNUIEventHandler* GetEventHandler() const { return m_pEventHandler; }
  HWND GetUIWindow() const { return m_uiWnd; }
  // True once an error closed a headless run; the entry then returns 1.
  bool IsClosedByError() const { return m_closedByError.load(); }

  // A modal loop run on the user-interface thread while this scope lives: a destroy
  // message dispatched inside it waits until the outermost scope ends.
  class TENARECUICORE_EXPORT ModalLoopScope {
   public:
    explicit ModalLoopScope(QVTNUICore& core);
    ~ModalLoopScope();
    ModalLoopScope(const ModalLoopScope&) = delete;
    ModalLoopScope& operator=(const ModalLoopScope&) = delete;

   private:
    QVTNUICore& m_core;
  };

 protected:
  // Checks the display mode and the free disk space; raises what they find.
  QVTNUICore(IQVTNBaseUIProvider& provider, const QVTNCmdOptions& options,
             const QVString& languageID, QVTNAppMode appMode, QVTNAppType appType);
  // Called once by the Windows implementation's constructor.
  void Initialize();

  QVStateMachine m_state{0};
  QVString m_uiStateName;
  IQVTNBaseUIProvider* m_pUIProvider;
  HINSTANCE m_hInstance = nullptr;
  HWND m_graphicsParentWnd = nullptr;
  QVTNCmdOptions m_cmdOptions;
  QVTNAppMode m_appMode;
  QVTNAppType m_appType;
  QVTNCloudManagerService* m_pCloudManager = nullptr;
  HWND m_uiWnd = nullptr;
  bool m_uiVisible = false;
  HWND m_graphicsWnd = nullptr;
  QVIntRect m_graphicsRect{0, 0, 50, 50};
  bool m_graphicsVisible = false;
  TNSystemTrayHelper* m_pTrayHelper = nullptr;
  QVStringResourceXML m_stringResourceXML;
  QVFontManager m_fontManager;
  QVTNUIEventHandler* m_pEventHandler = nullptr;
  QVTNUIExtIntCallable* m_pEIReceiver = nullptr;
  QVTN* m_pTenarec = nullptr;
  QVTNVideoRenderer* m_pVideoRenderer = nullptr;
  QVTNCallbackImpl* m_pCallback = nullptr;
  QVTNDOMHostObjectCommunicator* m_pPanZoomCommunicator = nullptr;
  QVString m_languageID;

 private:
  friend class QVTNCallbackImpl;
  friend class QVTNUICoreTestPeer;

  void ValidateMinScreenResolutionForUI();
  void ValidateMinDiskSpaceRequirement();
  void CreateQVTN();
  void InitializeSystemTrayHelper();
  void InitializeBeaconry();
  void TerminateBeaconryConditional();
  void OnCreateRendererTimerTick();
  void FileCloudRequestsForProject();
  void ShowCaptureQualityWarnings();
  void DeleteRendererConditional();
  void EndCapture();
  void PauseCapture();
  void DeliverCloudUpdates();
  void DeliverPendingErrors();
  void ShowError(const QVTNException& exception);
  // The error's text on the interface page (showInfoDialog), while the UI window exists.
  void ShowErrorOnPage(const QVTNException& exception);
  void QueueError(const QVTNException& exception);
  // The close the interface's own Close makes, for a close nobody on the page can answer.
  void CloseWithoutPage();
  // While a close asked of the page stands unanswered: a page gone closes without it.
  void OnCloseAskedTick();
  void StopWatchingCloseAsked();
  bool IsUIThread() const;
  // Callback object's queuing path: appends under the lock and arms the cloud timer.
  void QueueCloudProject(const QVTNCloudProject& project, bool deleted);
  void QueueCloudJob(const QVTNCloudJob& job);
  void QueueCloudError(const QVTNCloudError& error);
  void ArmCloudUpdateTimerLocked();
  // Back to the state the library had when loaded: no timer, empty queues.
  static void ResetClassStatics();

  // Errors raised on other threads, shown by the user-interface thread in arrival order.
  QVMutex m_errorMutex;
  std::vector<QVTNException> m_pendingErrors;
  uint64_t m_errorTimer = 0;
  // Ticks while a close asked of the page stands unanswered.
  uint64_t m_closeAskedTimer = 0;
  // The finished text of m_stringResourceXML, which the event handler keeps a pointer to.
  QVString m_resourceStrings;
  std::atomic<bool> m_closedByError{false};
  int m_modalDepth = 0;
  bool m_destroyDeferred = false;

  static uint64_t m_createRendererTimer;
  static uint64_t m_cloudUpdateTimer;
  static QVMutex m_cloudUpdateMutex;
  static std::vector<QVTNCloudProject> m_cloudProjectsToAddOrUpdate;
  static std::vector<QVTNCloudProject> m_cloudProjectsToDelete;
  static std::vector<QVTNCloudJob> m_cloudJobsToUpdate;
  static std::vector<QVTNCloudError> m_cloudErrorsToUpdate;
};

// Builds the Windows implementation; the caller owns the result. Raises what the
// construction raises; null only when nothing could be allocated.
TENARECUICORE_EXPORT QVTNUICore* QVTNUICoreCreate(IQVTNBaseUIProvider& provider,
                                                  const QVTNCmdOptions& options,
                                                  const QVString& languageID,
                                                  QVTNAppMode appMode, QVTNAppType appType);
