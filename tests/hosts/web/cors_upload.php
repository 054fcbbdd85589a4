<?php
// upload.php for a page of another origin: the browser lets the page read the
// answer only with this permission.
header('Access-Control-Allow-Origin: *');
return require __DIR__ . '/../../support/servers/upload.php';
