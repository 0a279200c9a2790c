package com.orvane.qv.exceptions;

/** A failure the caller cannot go on from, with its error code. */
public class FatalRuntimeException extends RuntimeException {
  private static final long serialVersionUID = 1L;
  private final ErrorCodes errCode;

  public FatalRuntimeException(ErrorCodes errCode) {
    super(errCode.name());
    this.errCode = errCode;
  }

  public ErrorCodes getErrCode() {
    return errCode;
  }
}
