// How the DOM host communicator asks the UI to fetch a frame it has just converted: the UI
// then reads the bytes through "getSlideImageBufferFor...". The slot order is fixed.
#pragma once

class IQVTNDomSwfNotifier {
 public:
  virtual void AskSwfToGetPresentationBuffer(int width, int height) = 0;
  virtual void AskSwfToGetPresenterBuffer(int width, int height) = 0;

 protected:
  ~IQVTNDomSwfNotifier() = default;
};
