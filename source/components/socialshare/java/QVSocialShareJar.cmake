# The Java archive the publishers' native side loads, "<resources>/java/QVSocialShare.jar":
# our stand-in for the video sites' publishers, which talk to the sharing service named by
# the installation. A second archive, whose PublishToTwitter lacks
# setAuthorizationCredentialsAsynch, lets tests see a missing method refused.
# The JDK the Java bridge embeds compiles the archive too.
set(JAVA_HOME ${QV_JAVA_HOME})
find_package(Java 17 REQUIRED COMPONENTS Development)
include(UseJava)
set(_qv_java_dir ${CMAKE_CURRENT_LIST_DIR})
set(_qv_java_common
  ${_qv_java_dir}/com/orvane/qv/exceptions/ErrorCodes.java
  ${_qv_java_dir}/com/orvane/qv/exceptions/FatalRuntimeException.java
  ${_qv_java_dir}/com/orvane/qv/net/ServiceAddressException.java
  ${_qv_java_dir}/com/orvane/qv/net/ShareLog.java
  ${_qv_java_dir}/com/orvane/qv/net/ShareService.java
  ${_qv_java_dir}/com/orvane/qv/video/PublishToYoutube.java
  ${_qv_java_dir}/com/orvane/qv/video/PublishToYoutubeStates.java
  ${_qv_java_dir}/com/orvane/qv/twitter/PublishToTwitterStates.java)
set(CMAKE_JAVA_COMPILE_FLAGS -encoding UTF-8 --release 17 -Xlint:all -Werror)

set(QV_CREDENTIALS_BEGIN "")
set(QV_CREDENTIALS_END "")
configure_file(${_qv_java_dir}/com/orvane/qv/twitter/PublishToTwitter.java.in
  ${CMAKE_CURRENT_BINARY_DIR}/java/full/com/orvane/qv/twitter/PublishToTwitter.java @ONLY)
set(QV_CREDENTIALS_BEGIN "/*")
set(QV_CREDENTIALS_END "*/")
configure_file(${_qv_java_dir}/com/orvane/qv/twitter/PublishToTwitter.java.in
  ${CMAKE_CURRENT_BINARY_DIR}/java/incomplete/com/orvane/qv/twitter/PublishToTwitter.java @ONLY)

set(QV_SHARE_JAR_DIR ${CMAKE_BINARY_DIR}/resources/java)
add_jar(QVSocialShareJar
  SOURCES ${_qv_java_common}
    ${CMAKE_CURRENT_BINARY_DIR}/java/full/com/orvane/qv/twitter/PublishToTwitter.java
  OUTPUT_NAME QVSocialShare OUTPUT_DIR ${QV_SHARE_JAR_DIR})
add_jar(QVSocialShareIncompleteJar
  SOURCES ${_qv_java_common}
    ${CMAKE_CURRENT_BINARY_DIR}/java/incomplete/com/orvane/qv/twitter/PublishToTwitter.java
  OUTPUT_NAME QVSocialShareIncomplete OUTPUT_DIR ${CMAKE_CURRENT_BINARY_DIR}/java)
set(QV_SHARE_JAR ${QV_SHARE_JAR_DIR}/QVSocialShare.jar CACHE INTERNAL "the publishers' archive")
set(QV_SHARE_INCOMPLETE_JAR ${CMAKE_CURRENT_BINARY_DIR}/java/QVSocialShareIncomplete.jar
  CACHE INTERNAL "the publishers' archive without setAuthorizationCredentialsAsynch")
include(GNUInstallDirs)
install_jar(QVSocialShareJar DESTINATION ${CMAKE_INSTALL_DATADIR}/tenarec/java)
