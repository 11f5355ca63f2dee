// Reading an error reply of the backend into ApiResponseException. Internal
// to the client library (it speaks JSON values): its sources and the fuzz
// target include it, its users do not.
#pragma once

#include <cstdint>
#include <string_view>

#include "backend/api_response_exception.h"
#include "backend/http_adapter.h"
#include "backend/json.h"

namespace Quorlane::Sorvo {

// The failure an error reply stands for: its "message", its "code" as
// GrpcStatusCode and its "error" member copied by CopyResponseError. Throws
// JsonReadError when `body` is not a JSON object with "message" and "code".
ApiResponseException ReadErrorReply(const IHttpAdapter& adapter, int64_t status, std::string_view body);

namespace IHttpAdapterExtensions {

// Copies an error reply's "error" member into the exception's data: a text
// under "error", an object member by member (values as text), nothing else.
void CopyResponseError(const IHttpAdapter& adapter, const Json& error, ApiResponseException& exception);

}  // namespace IHttpAdapterExtensions

}  // namespace Quorlane::Sorvo
