package com.orvane.qv.net;

/** The sharing service's address cannot be used; its text is the network error's name. */
public class ServiceAddressException extends IllegalArgumentException {
  private static final long serialVersionUID = 1L;
  public ServiceAddressException(String address) {
    super(address);
  }

  @Override
  public String toString() {
    return "NETWORK_ERROR";
  }
}
