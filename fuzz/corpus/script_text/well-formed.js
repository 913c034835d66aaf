console.log("café 😀");
