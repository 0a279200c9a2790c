package com.orvane.qv.video;

import com.orvane.qv.exceptions.ErrorCodes;
import com.orvane.qv.exceptions.FatalRuntimeException;
import com.orvane.qv.net.ShareLog;
import com.orvane.qv.net.ShareService;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.List;
import java.util.concurrent.ExecutorService;
import java.util.concurrent.Executors;
import java.util.concurrent.Future;

/**
 * Shares a video through the sharing service: each ...Asynch call starts its work on this
 * object's own thread and returns; the caller polls getState and getAsynchError. An
 * operation ends in its COMPLETE state, with NO_ERROR or the code of its failure.
 */
public class PublishToYoutube {
  private final ExecutorService worker = Executors.newSingleThreadExecutor(r -> {
    Thread thread = new Thread(r, "PublishToYoutube");
    thread.setDaemon(true);
    return thread;
  });
  private volatile PublishToYoutubeStates state = PublishToYoutubeStates.NOT_INITIALIZED;
  private volatile ErrorCodes error = ErrorCodes.NO_ERROR;
  private volatile String[] categories = new String[0];
  private volatile int progress;
  private volatile String viewURL = "";
  private volatile Future<?> running;
  // Set by the worker before it shows the operation's end state: a caller that sees that
  // state may start the next operation, though the worker's task has not quite returned.
  private volatile boolean ended = true;
  private String login = "";
  private String password = "";
  private ShareLog log = new ShareLog(null);

  public PublishToYoutube() {}

  public void initialize(String appName, String appVersion, String logPath) {
    if (appName == null || appName.isEmpty()) {
      throw new FatalRuntimeException(ErrorCodes.CLIENT_APP_NAME_NOT_PROVIDED);
    }
    if (appVersion == null || appVersion.isEmpty()) {
      throw new FatalRuntimeException(ErrorCodes.CLIENT_VERSION_NOT_PROVIDED);
    }
    log = new ShareLog(logPath);
    state = PublishToYoutubeStates.INIT_COMPLETE;
  }

  private interface Work {
    ErrorCodes run(ShareService service) throws Exception;
  }

  private synchronized void start(PublishToYoutubeStates during, PublishToYoutubeStates done,
                                  String name, Work work) {
    if (state == PublishToYoutubeStates.NOT_INITIALIZED || (running != null && !running.isDone() && !ended)) {
      throw new FatalRuntimeException(ErrorCodes.INVALID_STATE);
    }
    ShareService service = new ShareService();
    state = during;
    ended = false;
    error = ErrorCodes.NO_ERROR;
    log.line(name + " started");
    running = worker.submit(() -> {
      ErrorCodes result;
      try {
        result = work.run(service);
      } catch (java.io.IOException e) {
        // A time-out or a reply too large says so here.
        log.line(name + ": " + e);
        result = ErrorCodes.NETWORK_ERROR;
      } catch (Exception e) {
        result = ErrorCodes.INTERNAL_ERROR;
      }
      log.line(name + " ended: " + result.name());
      error = result;
      ended = true;
      state = done;
    });
  }

  public void downloadCategoriesAsynch() {
    start(PublishToYoutubeStates.CAT_DWNLD_IN_PROGRESS, PublishToYoutubeStates.CAT_DWNLD_COMPLETE,
        "categories", service -> {
          ShareService.Reply reply = service.get("youtube/categories");
          if (reply.status != 200) return ErrorCodes.CAT_DOWNLOAD_ERROR;
          List<String> names = new ArrayList<>();
          for (String line : reply.body.split("\n")) {
            if (!line.isBlank()) names.add(line.trim());
          }
          categories = names.toArray(new String[0]);
          return ErrorCodes.NO_ERROR;
        });
  }

  public void authenticateAsynch(String userID, String userPassword) {
    start(PublishToYoutubeStates.AUTH_IN_PROGRESS, PublishToYoutubeStates.AUTH_COMPLETE, "login",
        service -> {
          ShareService.Reply reply =
              service.post("youtube/login", ShareService.form("user", userID, "password", userPassword));
          if (reply.status != 200) return ErrorCodes.AUTH_ERROR;
          login = userID;
          password = userPassword;
          return ErrorCodes.NO_ERROR;
        });
  }

  public void uploadAsynch(String videoPath, boolean isPrivate, int value, String title,
                           String description, String category, String[] tags) {
    Path file = Path.of(videoPath);
    if (!Files.exists(file)) throw new FatalRuntimeException(ErrorCodes.FILE_DOES_NOT_EXIST);
    String lower = videoPath.toLowerCase();
    if (!lower.endsWith(".mp4") && !lower.endsWith(".f4v")) {
      throw new FatalRuntimeException(ErrorCodes.FILE_NOT_MP4_F4V);
    }
    if (!Files.isRegularFile(file) || !Files.isReadable(file)) {
      throw new FatalRuntimeException(ErrorCodes.UPLOAD_ERROR);
    }
    progress = 0;
    viewURL = "";
    start(PublishToYoutubeStates.UPLOAD_IN_PROGRESS, PublishToYoutubeStates.UPLOAD_COMPLETE,
        "upload", service -> {
          String query = ShareService.form("user", login, "password", password,
              "private", Boolean.toString(isPrivate), "value", Integer.toString(value),
              "title", title, "description", description, "category", category,
              "tags", String.join(",", tags), "tagCount", Integer.toString(tags.length));
          ShareService.Reply reply = service.put("youtube/upload", file, query, p -> progress = p);
          if (Thread.currentThread().isInterrupted()) return ErrorCodes.UPLOAD_ERROR;
          if (reply.status != 200) return ErrorCodes.UPLOAD_ERROR;
          if (reply.body.isBlank()) return ErrorCodes.UPLOAD_RESPONSE_ERROR;
          viewURL = reply.body.trim();
          progress = 100;
          return ErrorCodes.NO_ERROR;
        });
  }

  public String[] getCategories() {
    return categories;
  }

  public PublishToYoutubeStates getState() {
    return state;
  }

  public ErrorCodes getAsynchError() {
    return error;
  }

  public int getUploadProgressPercent() {
    return progress;
  }

  public String getUploadedViewURL() {
    return viewURL;
  }

  public void cancelAsynchOperation() {
    Future<?> current = running;
    if (current != null) current.cancel(true);
  }
}
