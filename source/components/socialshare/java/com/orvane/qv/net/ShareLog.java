package com.orvane.qv.net;

import java.io.FileWriter;
import java.io.IOException;
import java.io.PrintWriter;

/** The publishers' log file: one line per operation's start and end, never a credential. */
public final class ShareLog {
  private final String path;

  public ShareLog(String path) {
    this.path = path;
  }

  public synchronized void line(String text) {
    if (path == null || path.isEmpty()) return;
    try (PrintWriter out = new PrintWriter(new FileWriter(path, true))) {
      out.println(text);
    } catch (IOException e) {
      // The log is a help, never a reason to fail.
    }
  }
}
