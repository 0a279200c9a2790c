// The cloud vocabulary: the JSON keys and HTTP header names the cloud services put on the
// wire and look for. The services send and compare these, never literals.
#pragma once

// Publish and speech-to-text requests; "jobRequestId" also in the job-status reply.
inline constexpr char kCloudProjectGuid[] = "projectGuid";
inline constexpr char kCloudJobRequestId[] = "jobRequestId";
inline constexpr char kCloudProjectName[] = "projectName";
// Publish request.
inline constexpr char kCloudUserName[] = "userName";
inline constexpr char kCloudVideoTitle[] = "videoTitle";
inline constexpr char kCloudUserEmail[] = "userEmail";
inline constexpr char kCloudIsVideoPrivate[] = "isVideoPrivate";
inline constexpr char kCloudDropboxAccessKey[] = "dropboxAccessKey";
inline constexpr char kCloudDropboxSecretKey[] = "dropboxSecretKey";
inline constexpr char kCloudDropboxUserName[] = "dropboxUserName";
inline constexpr char kCloudYoutubeAccessKey[] = "youtubeAccessKey";
inline constexpr char kCloudYoutubeSecretKey[] = "youtubeSecretKey";
inline constexpr char kCloudYoutubeUserName[] = "youtubeUserName";
inline constexpr char kCloudPublishQuality[] = "publishQuality";
// Speech-to-text request.
inline constexpr char kCloudLanguage[] = "language";
// Project upload.
inline constexpr char kCloudKey[] = "key";
inline constexpr char kCloudFileSize[] = "fileSize";
inline constexpr char kCloudFileModDate[] = "fileModDate";
// Identification headers of every cloud-service request.
inline constexpr char kCloudMachineGuid[] = "machineGuid";
inline constexpr char kCloudClientName[] = "clientName";
inline constexpr char kCloudClientVersion[] = "clientVersion";
// Job-status request and reply.
inline constexpr char kCloudJobIDList[] = "jobIDList";
inline constexpr char kCloudId[] = "id";
inline constexpr char kCloudJobStatus[] = "jobStatus";
inline constexpr char kCloudJobType[] = "jobType";
inline constexpr char kCloudJobResult[] = "jobResult";
inline constexpr char kCloudDropboxURL[] = "dropboxURL";
inline constexpr char kCloudYoutubeURL[] = "youtubeURL";
inline constexpr char kCloudSttOutput[] = "sttOutput";
inline constexpr char kCloudProgress[] = "progress";
inline constexpr char kCloudErrorMessageId[] = "errorMessageId";
// HTTP headers of the S3 requests and replies (and of the upload test).
inline constexpr char kCloudHeaderHost[] = "Host";
inline constexpr char kCloudHeaderDate[] = "Date";
// S3 requests carry their date here, signed as an x-amz header, instead of in "Date".
inline constexpr char kCloudHeaderAmzDate[] = "x-amz-date";
inline constexpr char kCloudHeaderContentLength[] = "Content-Length";
inline constexpr char kCloudHeaderContentType[] = "Content-Type";
inline constexpr char kCloudHeaderAccept[] = "Accept";
inline constexpr char kCloudHeaderExpect[] = "Expect";
inline constexpr char kCloudHeaderFileModDate[] = "x-amz-meta-file-mod-date";
inline constexpr char kCloudHeaderTransferEncoding[] = "Transfer-Encoding";
inline constexpr char kCloudHeaderAuthorization[] = "Authorization";
inline constexpr char kCloudHeaderETag[] = "ETag";
// S3 error codes the S3 requests look for.
inline constexpr char kCloudS3SignatureDoesNotMatch[] = "SignatureDoesNotMatch";
inline constexpr char kCloudS3InvalidAccessKeyId[] = "InvalidAccessKeyId";
// Defined, used by no request.
inline constexpr char kCloudProjectAsset[] = "projectAsset";
inline constexpr char kCloudAssetID[] = "assetID";
inline constexpr char kCloudUserAccessKey[] = "userAccessKey";
inline constexpr char kCloudUserSecretKey[] = "userSecretKey";
inline constexpr char kCloudHeaderContentMD5[] = "Content-MD5";
// Handshake reply.
inline constexpr char kCloudMultipartUploadHostURL[] = "multipartUploadHostURL";
inline constexpr char kCloudMultipartUploadBucketName[] = "multipartUploadBucketName";
inline constexpr char kCloudAwsAccessKey[] = "awsaccessKey";
inline constexpr char kCloudAwsSecretKey[] = "awssecretKey";
inline constexpr char kCloudIsServiceEnabled[] = "isServiceEnabled";
inline constexpr char kCloudIsHandshakeOkay[] = "isHandshakeOkay";
inline constexpr char kCloudIsMultipartUpload[] = "isMultipartUpload";
// Defined beside the handshake keys; no reader applies it.
inline constexpr char kCloudMultipartUploadPartSizeInBytes[] = "multipartUploadPartSizeInBytes";
