<?php
// Answers a multipart/form-data upload of the part "file1", as PHP's own
// multipart parser received it. Run as a router script:
//   php -S 127.0.0.1:0 -d upload_max_filesize=2G -d post_max_size=2G upload.php
//
// The answer is text/plain, one "key: value" line each, in this order:
//   parts: <number of file parts received>
//   fields: <number of ordinary form fields received>
//   name: <file name as PHP reports it (PHP keeps only the last path component)>
//   full_path: <the file name exactly as sent>
//   type: <the part's Content-Type>
//   size: <bytes>
//   sha256: <hex digest of the bytes>
// A request without a usable "file1" part gets status 400 and one line
// "error: <reason>".
header('Content-Type: text/plain; charset=utf-8');

if (!isset($_FILES['file1'])) {
    http_response_code(400);
    echo "error: no part named file1 (method ", $_SERVER['REQUEST_METHOD'], ")\n";
    return true;
}
$f = $_FILES['file1'];
if (is_array($f['error']) || $f['error'] !== UPLOAD_ERR_OK) {
    http_response_code(400);
    echo "error: upload error ", json_encode($f['error']), "\n";
    return true;
}
echo "parts: ", count($_FILES), "\n";
echo "fields: ", count($_POST), "\n";
echo "name: ", $f['name'], "\n";
echo "full_path: ", $f['full_path'] ?? $f['name'], "\n";
echo "type: ", $f['type'], "\n";
echo "size: ", $f['size'], "\n";
echo "sha256: ", hash_file('sha256', $f['tmp_name']), "\n";
return true;
