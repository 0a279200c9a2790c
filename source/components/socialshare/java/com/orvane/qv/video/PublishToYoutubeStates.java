package com.orvane.qv.video;

/** Where a PublishToYoutube is: an operation runs, or the named one has ended. */
public enum PublishToYoutubeStates {
  NOT_INITIALIZED,
  INIT_COMPLETE,
  CAT_DWNLD_IN_PROGRESS,
  CAT_DWNLD_COMPLETE,
  AUTH_IN_PROGRESS,
  AUTH_COMPLETE,
  UPLOAD_IN_PROGRESS,
  UPLOAD_COMPLETE
}
