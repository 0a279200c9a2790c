package com.orvane.qv.net;

import java.io.FileInputStream;
import java.io.IOException;
import java.io.InputStream;
import java.net.URI;
import java.net.http.HttpClient;
import java.net.http.HttpRequest;
import java.net.http.HttpResponse;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.security.KeyStore;
import java.security.cert.Certificate;
import java.security.cert.CertificateFactory;
import java.time.Duration;
import java.util.function.IntConsumer;
import javax.net.ssl.SSLContext;
import javax.net.ssl.TrustManagerFactory;

/**
 * The sharing service the publishers talk to: its address and the CA bundle that verifies
 * its certificate are the system properties "com.orvane.qv.service" and
 * "com.orvane.qv.caFile", which the native side sets from the installation.
 */
public final class ShareService {
  private final URI base;
  private final HttpClient client;

  public ShareService() {
    String address = System.getProperty("com.orvane.qv.service", "");
    if (!address.startsWith("https://") && !address.startsWith("http://")) {
      throw new ServiceAddressException(address);
    }
    base = URI.create(address.endsWith("/") ? address : address + "/");
    try {
      client = HttpClient.newBuilder()
          .sslContext(TrustingOnly(System.getProperty("com.orvane.qv.caFile", "")))
          .connectTimeout(Duration.ofSeconds(30))
          .build();
    } catch (Exception e) {
      throw new ServiceAddressException(address);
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
    return send(request);
  }

  public Reply get(String path) throws IOException, InterruptedException {
    return send(HttpRequest.newBuilder(base.resolve(path)).GET().build());
  }

  /** A PUT of the file, reporting the percent sent. */
  public Reply put(String path, Path file, String query, IntConsumer progress)
      throws IOException, InterruptedException {
    final long size = Files.size(file);
    HttpRequest.BodyPublisher body = HttpRequest.BodyPublishers.ofInputStream(() -> {
      try {
        return new CountingStream(Files.newInputStream(file), size, progress);
      } catch (IOException e) {
        throw new java.io.UncheckedIOException(e);
      }
    });
    HttpRequest request = HttpRequest.newBuilder(base.resolve(path + "?" + query))
        .header("Content-Type", "video/mp4")
        .PUT(HttpRequest.BodyPublishers.fromPublisher(body, size))
        .build();
    return send(request);
  }

  private Reply send(HttpRequest request) throws IOException, InterruptedException {
    HttpResponse<String> response =
        client.send(request, HttpResponse.BodyHandlers.ofString(StandardCharsets.UTF_8));
    return new Reply(response.statusCode(), response.body());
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
    private long sent;

    CountingStream(InputStream in, long size, IntConsumer progress) {
      super(in);
      this.size = size;
      this.progress = progress;
    }

    @Override
    public int read(byte[] bytes, int offset, int length) throws IOException {
      int n = super.read(bytes, offset, length);
      if (n > 0) {
        sent += n;
        progress.accept(size > 0 ? (int) Math.min(100, sent * 100 / size) : 100);
      }
      return n;
    }
  }
}
