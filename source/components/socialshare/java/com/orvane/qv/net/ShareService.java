package com.orvane.qv.net;

import java.io.ByteArrayOutputStream;
import java.io.FileInputStream;
import java.io.IOException;
import java.io.InputStream;
import java.net.URI;
import java.net.http.HttpClient;
import java.net.http.HttpRequest;
import java.net.http.HttpResponse;
import java.net.http.HttpTimeoutException;
import java.nio.ByteBuffer;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.security.KeyStore;
import java.security.cert.Certificate;
import java.security.cert.CertificateFactory;
import java.time.Duration;
import java.util.List;
import java.util.concurrent.CompletableFuture;
import java.util.concurrent.CompletionStage;
import java.util.concurrent.ExecutionException;
import java.util.concurrent.Flow;
import java.util.concurrent.TimeUnit;
import java.util.concurrent.TimeoutException;
import java.util.concurrent.atomic.AtomicLong;
import java.util.function.IntConsumer;
import javax.net.ssl.SSLContext;
import javax.net.ssl.TrustManagerFactory;

/**
 * The sharing service the publishers talk to: its address and the CA bundle that verifies
 * its certificate are the system properties "com.orvane.qv.service" and
 * "com.orvane.qv.caFile", which the native side sets from the installation, as it sets the
 * response time-out "com.orvane.qv.responseTimeoutMS": a request ends with an
 * HttpTimeoutException once that long passes with no byte sent or received (a long upload
 * that moves goes on). A reply is read up to MAX_REPLY_BYTES; a longer one ends the request
 * with a ReplyTooLargeException instead of filling memory. Both are IOExceptions.
 */
public final class ShareService {
  /** The service answers with short texts: far less than this. */
  public static final int MAX_REPLY_BYTES = 8 << 20;
  private static final long DEFAULT_TIMEOUT_MS = 60000;

  private final URI base;
  private final HttpClient client;
  private final long timeoutMs;

  public ShareService() {
    String address = System.getProperty("com.orvane.qv.service", "");
    if (!address.startsWith("https://") && !address.startsWith("http://")) {
      throw new ServiceAddressException(address);
    }
    base = URI.create(address.endsWith("/") ? address : address + "/");
    timeoutMs = TimeoutMs(System.getProperty("com.orvane.qv.responseTimeoutMS", ""));
    try {
      client = HttpClient.newBuilder()
          .sslContext(TrustingOnly(System.getProperty("com.orvane.qv.caFile", "")))
          .connectTimeout(Duration.ofMillis(timeoutMs))
          .build();
    } catch (Exception e) {
      throw new ServiceAddressException(address);
    }
  }

  private static long TimeoutMs(String text) {
    try {
      long ms = Long.parseLong(text.trim());
      return ms > 0 ? ms : DEFAULT_TIMEOUT_MS;
    } catch (NumberFormatException e) {
      return DEFAULT_TIMEOUT_MS;
    }
  }

  private static SSLContext TrustingOnly(String caFile) throws Exception {
    KeyStore store = KeyStore.getInstance(KeyStore.getDefaultType());
    store.load(null, null);
    if (!caFile.isEmpty() && Files.isRegularFile(Path.of(caFile))) {
      try (InputStream in = new FileInputStream(caFile)) {
        int i = 0;
        for (Certificate cert : CertificateFactory.getInstance("X.509").generateCertificates(in)) {
          store.setCertificateEntry("ca" + i++, cert);
        }
      }
    }
    TrustManagerFactory trust =
        TrustManagerFactory.getInstance(TrustManagerFactory.getDefaultAlgorithm());
    trust.init(store);
    SSLContext context = SSLContext.getInstance("TLS");
    context.init(null, trust.getTrustManagers(), null);
    return context;
  }

  /** The reply's status and body. */
  public static final class Reply {
    public final int status;
    public final String body;

    Reply(int status, String body) {
      this.status = status;
      this.body = body;
    }
  }

  public Reply post(String path, String form) throws IOException, InterruptedException {
    HttpRequest request = HttpRequest.newBuilder(base.resolve(path))
        .header("Content-Type", "application/x-www-form-urlencoded")
        .POST(HttpRequest.BodyPublishers.ofString(form, StandardCharsets.UTF_8))
        .build();
    return send(request, new Activity());
  }

  public Reply get(String path) throws IOException, InterruptedException {
    return send(HttpRequest.newBuilder(base.resolve(path)).GET().build(), new Activity());
  }

  /** A PUT of the file, reporting the percent sent. */
  public Reply put(String path, Path file, String query, IntConsumer progress)
      throws IOException, InterruptedException {
    final long size = Files.size(file);
    final Activity activity = new Activity();
    HttpRequest.BodyPublisher body = HttpRequest.BodyPublishers.ofInputStream(() -> {
      try {
        return new CountingStream(Files.newInputStream(file), size, progress, activity);
      } catch (IOException e) {
        throw new java.io.UncheckedIOException(e);
      }
    });
    HttpRequest request = HttpRequest.newBuilder(base.resolve(path + "?" + query))
        .header("Content-Type", "video/mp4")
        .PUT(HttpRequest.BodyPublishers.fromPublisher(body, size))
        .build();
    return send(request, activity);
  }

  /** A reply longer than MAX_REPLY_BYTES. */
  public static final class ReplyTooLargeException extends IOException {
    private static final long serialVersionUID = 1L;

    ReplyTooLargeException() {
      super("the reply is larger than " + MAX_REPLY_BYTES + " bytes");
    }
  }

  /** When a byte last moved either way. */
  private static final class Activity {
    private final AtomicLong last = new AtomicLong(System.nanoTime());

    void touch() {
      last.set(System.nanoTime());
    }

    long idleMillis() {
      return TimeUnit.NANOSECONDS.toMillis(System.nanoTime() - last.get());
    }
  }

  // The caller's thread watches the exchange: it ends it once the time-out passes without a
  // byte moving, and when the caller is interrupted.
  private Reply send(HttpRequest request, Activity activity)
      throws IOException, InterruptedException {
    CompletableFuture<HttpResponse<String>> pending =
        client.sendAsync(request, info -> new CappedText(activity));
    long poll = Math.max(10, Math.min(1000, timeoutMs / 4));
    while (true) {
      try {
        HttpResponse<String> response = pending.get(poll, TimeUnit.MILLISECONDS);
        return new Reply(response.statusCode(), response.body());
      } catch (TimeoutException e) {
        if (activity.idleMillis() >= timeoutMs) {
          pending.cancel(true);
          throw new HttpTimeoutException(
              "no byte moved for " + timeoutMs + " ms: " + request.method() + " "
              + request.uri().getPath());
        }
      } catch (InterruptedException e) {
        pending.cancel(true);
        throw e;
      } catch (ExecutionException e) {
        Throwable cause = e.getCause();
        if (cause instanceof IOException) throw (IOException) cause;
        throw new IOException(cause);
      }
    }
  }

  /** The reply's body as UTF-8 text, refused past MAX_REPLY_BYTES. */
  private static final class CappedText implements HttpResponse.BodySubscriber<String> {
    private final CompletableFuture<String> result = new CompletableFuture<>();
    private final ByteArrayOutputStream bytes = new ByteArrayOutputStream();
    private final Activity activity;
    private Flow.Subscription subscription;

    CappedText(Activity activity) {
      this.activity = activity;
      activity.touch();
    }

    @Override
    public CompletionStage<String> getBody() {
      return result;
    }

    @Override
    public void onSubscribe(Flow.Subscription subscription) {
      this.subscription = subscription;
      subscription.request(Long.MAX_VALUE);
    }

    @Override
    public void onNext(List<ByteBuffer> items) {
      activity.touch();
      if (result.isDone()) return;
      for (ByteBuffer item : items) {
        if (item.remaining() > MAX_REPLY_BYTES - bytes.size()) {
          subscription.cancel();
          result.completeExceptionally(new ReplyTooLargeException());
          return;
        }
        byte[] chunk = new byte[item.remaining()];
        item.get(chunk);
        bytes.write(chunk, 0, chunk.length);
      }
    }

    @Override
    public void onError(Throwable failure) {
      result.completeExceptionally(failure);
    }

    @Override
    public void onComplete() {
      result.complete(bytes.toString(StandardCharsets.UTF_8));
    }
  }

  public static String form(String... pairs) {
    StringBuilder text = new StringBuilder();
    for (int i = 0; i + 1 < pairs.length; i += 2) {
      if (text.length() > 0) text.append('&');
      text.append(java.net.URLEncoder.encode(pairs[i], StandardCharsets.UTF_8)).append('=')
          .append(java.net.URLEncoder.encode(pairs[i + 1], StandardCharsets.UTF_8));
    }
    return text.toString();
  }

  private static final class CountingStream extends java.io.FilterInputStream {
    private final long size;
    private final IntConsumer progress;
    private final Activity activity;
    private long sent;

    CountingStream(InputStream in, long size, IntConsumer progress, Activity activity) {
      super(in);
      this.size = size;
      this.progress = progress;
      this.activity = activity;
    }

    @Override
    public int read(byte[] bytes, int offset, int length) throws IOException {
      int n = super.read(bytes, offset, length);
      if (n > 0) {
        activity.touch();
        sent += n;
        progress.accept(size > 0 ? (int) Math.min(100, sent * 100 / size) : 100);
      }
      return n;
    }
  }
}
