// How the caller of a recording's end follows the screen recorder's post-processing: shown
// when it starts, asked while it runs, hidden when it ends. Implemented by the interface.
#pragma once

class IQVTNRecordingEndStatusCallback {
 public:
  virtual void ShowConsumerProgress() = 0;
  // Whether the progress is still shown (the recorder keeps waiting while it is).
  virtual bool CheckConsumerProgress() = 0;
  virtual void HideConsumerProgress() = 0;

 protected:
  ~IQVTNRecordingEndStatusCallback() = default;
};
